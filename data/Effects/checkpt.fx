// The next race checkpoint: a translucent glowing sphere placed by the device's world transform,
// brightest at its rim.
glsl vertex vs
out vec3 normal;
out vec3 toEye;
void main()
{
    vec4 world = vec4(inPosition.xyz, 1.0) * qorWorld;
    vec4 view = world * qorView;
    gl_Position = view * qorProjection;
    normal = (vec4(inNormal, 0.0) * qorWorld * qorView).xyz;
    toEye = -view.xyz;
}
endglsl

glsl fragment fs
in vec3 normal;
in vec3 toEye;
void main()
{
    float ln = length(normal), le = length(toEye);
    float facing = (ln > 0.0 && le > 0.0) ? abs(dot(normal / ln, toEye / le)) : 1.0;
    float rim = 1.0 - facing;
    qorFragColor = vec4(mix(vec3(1.0, 0.85, 0.2), vec3(1.0, 1.0, 0.6), rim), 0.15 + 0.6 * rim * rim);
}
endglsl

technique Glow
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        ZEnable = true;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
        AlphaTestEnable = false;
        Lighting = false;
    }
}
