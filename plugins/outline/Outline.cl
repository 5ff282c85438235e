// The outline's passes: edge seeds with subpixel vectors, a nearest-edge vector field grown by line
// scans, the stroke's coverage from the distance, and the stroke composited with the layer.
// Edge-vector images hold a seed flag in x (1 seed, -1 no edge, 0 grown), the vector from the pixel
// to its nearest known edge point in y and z (output pixels), and 1 in w.


#define OUTLINE_NO_EDGE -999999.9f

// Pixels past the image's own edge repeat its edge, as the clamping sampler would.
float4 outlineReadRow(read_only image2d_t input, int2 i, float fx)
{
    const int2 last = (int2)(get_image_width(input) - 1, get_image_height(input) - 1);
    const int2 at = min(i, last);
    const float4 a = read_imagef(input, at);
    return fx != 0.0f ? mix(a, read_imagef(input, (int2)(min(i.x + 1, last.x), at.y)), fx) : a;
}

// The layer's pixel at an input position; transparent outside its pixel centres.
float4 outlineRead(read_only image2d_t input, float2 position, int2 inputPx)
{
    if (!(position.x >= 0.5f && position.y >= 0.5f && position.x <= inputPx.x - 0.5f &&
          position.y <= inputPx.y - 0.5f))
        return (float4)(0.0f);
    // Bilinear from plain reads, a pixel's neighbour read only where it has weight: the reads fall
    // on pixel centres and borders, and the device's filtered read costs several plain ones.
    const float2 corner = position - 0.5f;
    const float2 floorCorner = floor(corner);
    const float2 f = corner - floorCorner;
    const int2 i = convert_int2(floorCorner);
    float4 c = outlineReadRow(input, i, f.x);
    if (f.y != 0.0f)
        c = mix(c, outlineReadRow(input, (int2)(i.x, i.y + 1), f.x), f.y);
    c.w = clamp(c.w, 0.0f, 1.0f);
    return c;
}

__kernel void DetectAlphaEdges(read_only image2d_t input, write_only image2d_t output, int2 origin, int2 inputPx,
                               int2 outPx, int skipFlat, float2 posScale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= min(outPx.x, get_image_width(output)) || p.y >= min(outPx.y, get_image_height(output)))
        return;
    const float2 sp = (convert_float2(p) + 0.5f) * posScale - convert_float2(origin);
    const float a0 = outlineRead(input, sp, inputPx).w;
    const float aL = outlineRead(input, sp - (float2)(0.5f * posScale.x, 0.0f), inputPx).w;
    const float aR = outlineRead(input, sp + (float2)(0.5f * posScale.x, 0.0f), inputPx).w;
    const float aD = outlineRead(input, sp - (float2)(0.0f, 0.5f * posScale.y), inputPx).w;
    const float aU = outlineRead(input, sp + (float2)(0.0f, 0.5f * posScale.y), inputPx).w;
    const float g = max(fabs(aR - aL), fabs(aD - aU));

    bool seed = false;
    float2 vector = (float2)(OUTLINE_NO_EDGE);
    if (g < 0.5f && a0 >= 0.005f && a0 <= 1.0f - 0.005f) {
        // A soft, flat area: the edge runs through the pixel itself.
        seed = true;
        vector = (float2)(0.0f);
    } else {
        // Where alpha crosses one half between the neighbouring half-pixel reads.
        const bool hasX = aR != aL;
        const bool hasY = aU != aD;
        const float hx = hasX ? mix(-0.5f, 0.5f, (0.5f - aL) / (aR - aL)) : 0.0f;
        const float hy = hasY ? mix(0.5f, -0.5f, (0.5f - aU) / (aD - aU)) : 0.0f;
        float2 h = (float2)(0.0f);
        if (hasX && hasY)
            h = fabs(hx) <= fabs(hy) ? (float2)(hx, 0.0f) : (float2)(0.0f, hy);
        else if (hasX)
            h = (float2)(hx, 0.0f);
        else if (hasY)
            h = (float2)(0.0f, hy);
        if ((hasX || hasY) && length(h) <= 0.5f) {
            seed = true;
            vector = h;
        }
    }
    if (skipFlat != 0 && g == 0.0f) {
        seed = false;
        vector = (float2)(OUTLINE_NO_EDGE);
    }
    write_imagef(output, p, (float4)(seed ? 1.0f : -1.0f, vector.x, vector.y, 1.0f));
}

float outlineLength2(float2 v)
{
    return dot(v, v);
}

// One work item per line (a column when alongY is 1, a row when 0), walking it forward or backward
// and carrying the nearest edge vector found so far; neighbouring lines of the work group offer
// theirs at every step.
__kernel void GrowDistanceField(read_only image2d_t input, write_only image2d_t output, int alongY, int backward,
                                int2 outPx)
{
    __local float2 carried[64];
    const int line = (int)get_global_id(0);
    const int lid = (int)get_local_id(0);
    const int groupSize = (int)get_local_size(0);
    const int lines = alongY ? min(outPx.x, get_image_width(input)) : min(outPx.y, get_image_height(input));
    const int length = alongY ? min(outPx.y, get_image_height(input)) : min(outPx.x, get_image_width(input));
    const bool real = line < lines;
    const bool hasPrevious = lid > 0;
    const bool hasNext = lid + 1 < groupSize && line + 1 < lines;
    const float2 across = alongY ? (float2)(1.0f, 0.0f) : (float2)(0.0f, 1.0f);
    const float2 along = alongY ? (float2)(0.0f, 1.0f) : (float2)(1.0f, 0.0f);
    const int2 maxPixel = (int2)(get_image_width(input) - 1, get_image_height(input) - 1);

    float2 own = (float2)(OUTLINE_NO_EDGE);
    carried[lid] = own;
    barrier(CLK_LOCAL_MEM_FENCE);
    for (int step = 0; step < length; ++step) {
        const int position = backward ? length - 1 - step : step;
        const int2 pixel = alongY ? (int2)(line, position) : (int2)(position, line);
        float2 best = (float2)(OUTLINE_NO_EDGE);
        if (real) {
            best = read_imagef(input, clamp(pixel, (int2)(0), maxPixel)).yz;
            if (outlineLength2(own) < outlineLength2(best))
                best = own;
            if (hasPrevious) {
                const float2 candidate = carried[lid - 1] - across;
                if (outlineLength2(candidate) < outlineLength2(best))
                    best = candidate;
            }
            if (hasNext) {
                const float2 candidate = carried[lid + 1] + across;
                if (outlineLength2(candidate) < outlineLength2(best))
                    best = candidate;
            }
            if (pixel.x < outPx.x && pixel.y < outPx.y && pixel.x < get_image_width(output) &&
                pixel.y < get_image_height(output))
                write_imagef(output, pixel, (float4)(0.0f, best.x, best.y, 1.0f));
        }
        own = backward ? best + along : best - along;
        barrier(CLK_LOCAL_MEM_FENCE);
        carried[lid] = own;
        barrier(CLK_LOCAL_MEM_FENCE);
    }
}

__kernel void RenderStroke(read_only image2d_t input, write_only image2d_t output, float thickness, int2 outPx,
                           float2 outputScale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= min(outPx.x, get_image_width(output)) || p.y >= min(outPx.y, get_image_height(output)))
        return;
    const float2 v = read_imagef(input, p).yz;
    const float d = length(v / outputScale);
    write_imagef(output, p, (float4)(1.0f, 1.0f, 1.0f, clamp(thickness - d + 0.5f, 0.0f, 1.0f)));
}

// Writes the effect's output directly: pixels of the launch beyond the valid area stay transparent.
__kernel void BlendOutline(read_only image2d_t input, read_only image2d_t coverage, write_only image2d_t output,
                           float4 color, int position, int2 origin, int2 inputPx, int2 outPx, float2 posScale)
{
    const int2 p = (int2)(get_global_id(0), get_global_id(1));
    if (p.x >= get_image_width(output) || p.y >= get_image_height(output))
        return;
    if (p.x >= outPx.x || p.y >= outPx.y) {
        write_imagef(output, p, (float4)(0.0f));
        return;
    }
    const float2 c = convert_float2(p) + 0.5f;
    const float strokeAlpha = color.w * clamp(read_imagef(coverage, p).w, 0.0f, 1.0f);
    const float4 src = outlineRead(input, c * posScale - convert_float2(origin), inputPx);
    float4 result;
    if (position == 1) {
        // Inside: the stroke shows only within the shape, whose alpha stays as it was.
        result = (float4)(mix(src.xyz, color.xyz, strokeAlpha), src.w);
        write_imagef(output, p, result);
        return;
    }
    const float4 layer = (float4)(src.xyz * src.w, src.w);
    const float4 stroke = (float4)(color.xyz * strokeAlpha, strokeAlpha);
    if (position == 0)
        result = layer + stroke * (1.0f - layer.w);
    else
        result = stroke + layer * (1.0f - stroke.w);
    write_imagef(output, p, result.w > 0.0f ? (float4)(result.xyz / result.w, result.w) : result);
}

#undef OUTLINE_NO_EDGE
