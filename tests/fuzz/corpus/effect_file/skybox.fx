// The sky: the cube texture seen from the middle of a unit cube around the eye, drawn first and
// behind everything, tinted a little towards the sky colour of the moment.
shared float4x4 View;
shared float4x4 Projection;
shared float4 skycolor = {0.81, 0.78, 0.48, 0.5};
textureCube skybox { MinFilter = Linear; MagFilter = Linear; MipFilter = None;
                     AddressU = Clamp; AddressV = Clamp; AddressW = Clamp; };

glsl vertex vs
out vec3 direction;
void main()
{
    // Only the view's rotation: the cube stays centred on the eye.
    vec3 eye = (vec4(inPosition.xyz, 0.0) * View).xyz;
    vec4 clip = vec4(eye, 1.0) * Projection;
    clip.z = 0.5 * clip.w;
    gl_Position = clip;
    direction = inTexCoord0.xyz;
}
endglsl

glsl fragment fs
in vec3 direction;
void main()
{
    vec3 sky = texture(skybox, direction).rgb;
    float tint = 0.5 * skycolor.a;
    qorFragColor = vec4(mix(sky, skycolor.rgb, tint), 1.0);
}
endglsl

technique Sky
{
    pass P0
    {
        VertexShader = vs;
        FragmentShader = fs;
        ZEnable = false;
        ZWriteEnable = false;
        CullMode = None;
        AlphaBlendEnable = false;
        AlphaTestEnable = false;
        FogEnable = false;
        StencilEnable = false;
    }
}
