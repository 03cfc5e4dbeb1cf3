// Kept for the shadow manager, which looks it up but draws nothing with it: darkens what it
// covers.
shared float4x4 World;
shared float4x4 ViewProjection;
float4 shadowcolor = {0, 0, 0, 0.5};

glsl vertex vs
void main()
{
    gl_Position = vec4(inPosition.xyz, 1.0) * World * ViewProjection;
}
endglsl

glsl fragment fs
void main()
{
    qorFragColor = shadowcolor;
}
endglsl

technique Darken
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        ZWriteEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
    }
}
