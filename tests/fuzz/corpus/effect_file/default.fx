// Models and the level: the texture of stage 0 (a model's material sets "diffuse", which the pass
// puts there; the level sets the stage itself) times the vertex colour, lit by the sun.
shared float4x4 World;
shared float4x4 ViewProjection;
shared float4 lightdir = {0.3, -0.8, 0.5, 1};
shared float4 lightdiffuse = {0.8, 0.8, 0.75, 1};
shared float4 ambient = {0.35, 0.35, 0.4, 1};
texture2D diffuse;

glsl vertex vs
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

glsl fragment fs
in vec3 normal;
in vec2 uv;
in vec4 color;
void main()
{
    float len = length(normal);
    vec3 n = len > 0.0 ? normal / len : vec3(0.0, 1.0, 0.0);
    vec3 toSun = -normalize(lightdir.xyz);
    vec3 light = clamp(ambient.rgb + lightdiffuse.rgb * max(dot(n, toSun), 0.0), 0.0, 1.0);
    vec4 tex = texture(qorTexture0, uv);
    qorFragColor = vec4(tex.rgb * color.rgb * light, tex.a * color.a);
}
endglsl

technique Lit
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        Texture[0] = diffuse;
        MinFilter[0] = Linear;
        MagFilter[0] = Linear;
        MipFilter[0] = Linear;
        AddressU[0] = Wrap;
        AddressV[0] = Wrap;
        ZEnable = true;
        ZWriteEnable = true;
        ZFunc = LessEqual;
        CullMode = CCW;
        AlphaBlendEnable = false;
        AlphaTestEnable = true;
        AlphaRef = 8;
        AlphaFunc = GreaterEqual;
    }
}
