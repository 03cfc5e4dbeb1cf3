// Scrap particles: textured, unlit pieces. (The scrap renderer keeps no particles, so nothing is
// drawn with it today.)
shared float4x4 World;
shared float4x4 ViewProjection;

glsl vertex vs
out vec2 uv;
out vec4 color;
void main()
{
    gl_Position = vec4(inPosition.xyz, 1.0) * World * ViewProjection;
    uv = inTexCoord0.xy;
    color = inColor;
}
endglsl

glsl fragment fs
in vec2 uv;
in vec4 color;
void main()
{
    qorFragColor = texture(qorTexture0, uv) * color;
}
endglsl

technique Unlit
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
    }
}
