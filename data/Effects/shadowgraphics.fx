// Shadow volumes into the stencil buffer. Each caster arrives as its triangles with per-face
// normals plus zero-area quads along every edge. Vertices of faces turned away from the sun are
// pushed far along the light's direction, which opens the quads into the volume's sides. Faces of
// the volume seen from the front add one where they are in front of the scene, faces seen from
// the back take one away: what is left non-zero is in shadow.
shared float4x4 World;
shared float4x4 ViewProjection;
shared float4 lightdir = {0.3, -0.8, 0.5, 1};

glsl vertex vs
void main()
{
    vec3 light = normalize(lightdir.xyz);
    vec4 world = vec4(inPosition.xyz, 1.0) * World;
    vec3 n = (vec4(inNormal, 0.0) * World).xyz;
    if (dot(n, light) > 0.0) world.xyz += light * 2000.0;
    gl_Position = world * ViewProjection;
}
endglsl

glsl fragment fs
void main()
{
    qorFragColor = vec4(0.0);
}
endglsl

technique Volumes
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        ColorWriteEnable = 0;
        ZEnable = true;
        ZWriteEnable = false;
        ZFunc = Less;
        DepthBias = 0.00002;
        SlopeScaleDepthBias = 1.0;
        CullMode = None;
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        FogEnable = false;
        StencilEnable = true;
        TwoSidedStencilMode = true;
        StencilFunc = Always;
        StencilPass = Incr;
        StencilFail = Keep;
        StencilZFail = Keep;
        CcwStencilFunc = Always;
        CcwStencilPass = Decr;
        CcwStencilFail = Keep;
        CcwStencilZFail = Keep;
        StencilMask = 0xFF;
        StencilWriteMask = 0xFF;
    }
}
