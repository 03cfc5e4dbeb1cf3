// A vehicle with a shield up: the car as the default effect draws it, then a glowing shell of
// "GlowColor" around it, brightest where the surface turns away from the eye.
shared float4x4 World;
shared float4x4 ViewProjection;
shared float4 camerapos = {0, 0, 0, 1};
shared float4 lightdir = {0.3, -0.8, 0.5, 1};
shared float4 lightdiffuse = {0.8, 0.8, 0.75, 1};
shared float4 ambient = {0.35, 0.35, 0.4, 1};
float4 GlowColor = {0.1, 0.1, 0.7, 1.0};
texture2D diffuse;

glsl vertex car
out vec3 normal;
out vec2 uv;
out vec4 color;
void main()
{
    vec4 world = vec4(inPosition.xyz, 1.0) * World;
    gl_Position = world * ViewProjection;
    normal = (vec4(inNormal, 0.0) * World).xyz;
    uv = inTexCoord0.xy;
    color = inColor;
}
endglsl

glsl fragment carLit
in vec3 normal;
in vec2 uv;
in vec4 color;
void main()
{
    float len = length(normal);
    vec3 n = len > 0.0 ? normal / len : vec3(0.0, 1.0, 0.0);
    vec3 light = clamp(ambient.rgb + lightdiffuse.rgb * max(dot(n, -normalize(lightdir.xyz)), 0.0), 0.0, 1.0);
    vec4 tex = texture(qorTexture0, uv);
    qorFragColor = vec4(tex.rgb * color.rgb * light, tex.a * color.a);
}
endglsl

glsl vertex shell
out vec3 normal;
out vec3 toEye;
void main()
{
    vec3 n = (vec4(inNormal, 0.0) * World).xyz;
    float len = length(n);
    n = len > 0.0 ? n / len : vec3(0.0);
    vec4 world = vec4(inPosition.xyz, 1.0) * World;
    world.xyz += n * 0.15;
    gl_Position = world * ViewProjection;
    normal = n;
    toEye = camerapos.xyz - world.xyz;
}
endglsl

glsl fragment glow
in vec3 normal;
in vec3 toEye;
void main()
{
    float e = length(toEye);
    float facing = e > 0.0 ? abs(dot(normal, toEye / e)) : 1.0;
    float rim = 1.0 - facing;
    qorFragColor = vec4(GlowColor.rgb * (0.35 + 0.65 * rim * rim), GlowColor.a * (0.25 + 0.75 * rim));
}
endglsl

technique Shielded
{
    pass Car
    {
        VertexShader = car;
        FragmentShader = carLit;
        Texture[0] = diffuse;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        ZEnable = true;
        ZWriteEnable = true;
        CullMode = CCW;
        AlphaBlendEnable = false;
    }
    pass Shell
    {
        VertexShader = shell;
        FragmentShader = glow;
        ZEnable = true;
        ZWriteEnable = false;
        CullMode = CCW;
        AlphaBlendEnable = true;
        SrcBlend = SrcAlpha;
        DestBlend = One;
    }
}
