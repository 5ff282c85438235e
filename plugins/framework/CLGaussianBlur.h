#pragma once

class CLImagePingPong;
class PluginRenderAPI;

// A separable blur of the ping-pong's current image over width x height: two box passes of half
// the radius per direction approximate a Gaussian. The result is the ping-pong's current image
// afterwards; a radius of 0 or less runs nothing.
class CLGaussianBlur
{
public:
    // Which passes run: horizontal only, vertical only, or both (each round vertical first).
    enum BlurDirection { Horizontal = 0, Vertical = 1, Both = 2 };

    // clampEdges repeats the area's edge pixels beyond it; otherwise everything outside the area
    // counts as transparent black, so the edges fade.
    CLGaussianBlur(PluginRenderAPI *api, CLImagePingPong &images, int width, int height, float radius, int direction,
                   bool clampEdges);

    // From this radius on the blur slides a window along each line, whose cost does not grow with it.
    static constexpr float slidingWindowRadius = 32.0f;
};
