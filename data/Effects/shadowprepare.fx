// Kept for the shadow manager, which looks it up but draws nothing with it: writes depth only.
shared float4x4 World;
shared float4x4 ViewProjection;

glsl vertex vs
void main()
{
    gl_Position = vec4(inPosition.xyz, 1.0) * World * ViewProjection;
}
endglsl

glsl fragment fs
void main()
{
    qorFragColor = vec4(0.0);
}
endglsl

technique DepthOnly
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        ColorWriteEnable = 0;
        ZEnable = true;
        ZWriteEnable = true;
    }
}
