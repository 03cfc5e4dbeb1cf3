// Holds the values that the scene publishes once a frame for every effect: setting one of them
// through this effect sets it for all. It draws like the built-in pipeline.
shared float4x4 View;
shared float4x4 Projection;
shared float4x4 ViewProjection;
shared float4x4 World;
shared float4x4 WorldView;
shared float ParticleScale = 480;
shared float4 lightdir = {0.3, -0.8, 0.5, 1};
shared float4 camerapos = {0, 0, 0, 1};
shared float4 lightdiffuse = {0.8, 0.8, 0.75, 1};
shared float4 lightspecular = {0.8, 0.8, 0.75, 1};
shared float4 ambient = {0.35, 0.35, 0.4, 1};
shared float4 skycolor = {0.81, 0.78, 0.48, 0.5};

technique Values
{
    pass P0
    {
    }
}
