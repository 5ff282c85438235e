// Easing curves of t in 0..1 for effects that animate or shape a ramp.

float easeLinear(float t) { return t; }
float easeInQuad(float t) { return t * t; }
float easeOutQuad(float t) { return t * (2.0f - t); }
float easeInOutQuad(float t) { return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t; }
float easeInCubic(float t) { return t * t * t; }
float easeOutCubic(float t) { const float u = t - 1.0f; return u * u * u + 1.0f; }
float easeInOutCubic(float t)
{
    return t < 0.5f ? 4.0f * t * t * t : (t - 1.0f) * (2.0f * t - 2.0f) * (2.0f * t - 2.0f) + 1.0f;
}
float easeInSine(float t) { return 1.0f - cos(t * M_PI_F * 0.5f); }
float easeOutSine(float t) { return sin(t * M_PI_F * 0.5f); }
float easeInOutSine(float t) { return 0.5f * (1.0f - cos(M_PI_F * t)); }
float easeSmoothstep(float t) { return t * t * (3.0f - 2.0f * t); }
float easeSmootherstep(float t) { return t * t * t * (t * (6.0f * t - 15.0f) + 10.0f); }
