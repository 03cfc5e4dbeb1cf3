// One quad over the whole screen (pre-transformed corners in pixels), darkening every pixel whose
// stencil value the shadow volumes left other than zero.
float4 shadowcolor = {0, 0, 0, 0.5};

glsl vertex vs
void main()
{
    gl_Position = qorScreenToClip(inPosition);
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
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        FogEnable = false;
        AlphaTestEnable = false;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = InvSrcAlpha;
        StencilEnable = true;
        TwoSidedStencilMode = false;
        StencilFunc = NotEqual;
        StencilRef = 0;
        StencilMask = 0xFF;
        StencilPass = Keep;
        StencilFail = Keep;
        StencilZFail = Keep;
    }
}
