// Billboards: the renderer hands over corners already in clip space (x, y, z, w) with their
// texture coordinates; the texture is on stage 0.
glsl vertex vs
out vec2 uv;
void main()
{
    gl_Position = inPosition;
    uv = inTexCoord0.xy;
}
endglsl

glsl fragment fs
in vec2 uv;
void main()
{
    qorFragColor = texture(qorTexture0, uv);
}
endglsl

technique Billboard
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
