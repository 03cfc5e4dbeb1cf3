// Smoke: point sprites blended over the scene, fading with their alpha.
shared float4x4 ViewProjection;
shared float ParticleScale = 480;

glsl vertex vs
out vec4 color;
void main()
{
    vec4 clip = vec4(inPosition.xyz, 1.0) * ViewProjection;
    gl_Position = clip;
    // Sizes are in world units: the sprite shrinks with distance, scaled by the screen height.
    gl_PointSize = clamp(inPointSize * ParticleScale / max(clip.w, 0.001), 1.0, 256.0);
    color = inColor;
}
endglsl

glsl fragment fs
in vec4 color;
void main()
{
    qorFragColor = texture(qorTexture0, gl_PointCoord) * color;
}
endglsl

technique Sprites
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[0] = Clamp;
        AddressV[0] = Clamp;
        ZEnable = true;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
