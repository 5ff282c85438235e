// The exact Euclidean distance transform of a set of seed points, separable: a seed lies within half
// a pixel of its pixel's centre along x (a row seed) or along y (a column seed). For row seeds the
// nearest seed of each row is found by two scans along the row, then the lower envelope of the
// parabolas those distances make down each column gives the exact minimum over all rows; column
// seeds take the same steps with the axes swapped, and the two results' minimum is the answer.
// Distances are squared and weighted per axis: weight.x * dx * dx + weight.y * dy * dy. Buffers
// hold one float per pixel, row by row; INFINITY marks a pixel no seed reaches.

bool distanceIsSeed(float offset)
{
    return fabs(offset) <= 0.5f;
}

// The squared distance along one line to its nearest seed, into out. Seed positions grow with their
// pixels' (offsets are at most half a pixel), so the last seed at or before a pixel is the nearest
// one on that side, and the first at or after it the nearest on the other.
void distanceNearestOnLine(__global const float *seeds, __global float *out, int length, int stride, float weight)
{
    int last = -1;
    float lastOffset = 0.0f;
    for (int i = 0; i < length; ++i) {
        const float offset = seeds[i * stride];
        if (distanceIsSeed(offset)) {
            last = i;
            lastOffset = offset;
        }
        const float d = (float)(i - last) - lastOffset;
        out[i * stride] = last >= 0 ? weight * d * d : INFINITY;
    }
    int next = -1;
    float nextOffset = 0.0f;
    for (int i = length - 1; i >= 0; --i) {
        const float offset = seeds[i * stride];
        if (distanceIsSeed(offset)) {
            next = i;
            nextOffset = offset;
        }
        if (next >= 0) {
            const float d = (float)(next - i) + nextOffset;
            out[i * stride] = fmin(out[i * stride], weight * d * d);
        }
    }
}

// The lower envelope of the parabolas weight * (i - j)^2 + f[j] over one line (infinite f[j] make
// none), evaluated at every pixel into out (which may be f itself); with keepLower, out keeps its
// own value where that is lower. envelope holds, per parabola of the envelope, its position, its
// height and the point from which it is lowest. Intersections are formed around the midpoint of
// two positions, which keeps them exact to float rounding on long lines.
void distanceLowerEnvelope(__global const float *f, __global float *out, int length, int keepLower, float weight,
                           __global float *envelope)
{
    int k = -1;
    for (int q = 0; q < length; ++q) {
        const float fq = f[q];
        if (!(fq < INFINITY))
            continue;
        float s = -INFINITY;
        while (k >= 0) {
            const float vk = envelope[3 * k];
            s = (fq - envelope[3 * k + 1]) / (2.0f * weight * ((float)q - vk)) + 0.5f * ((float)q + vk);
            if (k == 0 || s > envelope[3 * k + 2])
                break;
            --k;
        }
        ++k;
        envelope[3 * k] = (float)q;
        envelope[3 * k + 1] = fq;
        envelope[3 * k + 2] = s;
    }
    if (k < 0) {
        if (keepLower == 0) {
            for (int q = 0; q < length; ++q)
                out[q] = INFINITY;
        }
        return;
    }
    int j = 0;
    for (int q = 0; q < length; ++q) {
        while (j < k && envelope[3 * (j + 1) + 2] < (float)q)
            ++j;
        const float dq = (float)q - envelope[3 * j];
        const float d = weight * dq * dq + envelope[3 * j + 1];
        out[q] = keepLower != 0 ? fmin(out[q], d) : d;
    }
}

// Row seeds: the squared distance to the nearest row seed of each pixel's own row.
__kernel void DistanceAlongRows(__global const float *rowSeeds, __global float *rowDistance, int2 size, float weight)
{
    const int row = get_global_id(0);
    if (row >= size.y)
        return;
    const size_t base = (size_t)row * (size_t)size.x;
    distanceNearestOnLine(rowSeeds + base, rowDistance + base, size.x, 1, weight);
}

// Column seeds: the squared distance to the nearest column seed of each pixel's own column. One work
// item walks eight neighbouring columns down the rows at once, so every step reads whole runs of
// memory; the last few columns go one by one.
__kernel void DistanceDownColumns(__global const float *columnSeeds, __global float *columnDistance, int2 size,
                                  float weight)
{
    const int first = get_global_id(0) * 8;
    if (first >= size.x)
        return;
    if (first + 8 > size.x) {
        for (int column = first; column < size.x; ++column)
            distanceNearestOnLine(columnSeeds + column, columnDistance + column, size.y, size.x, weight);
        return;
    }
    int8 last = (int8)(-1);
    float8 lastOffset = (float8)(0.0f);
    for (int y = 0; y < size.y; ++y) {
        const size_t at = (size_t)y * (size_t)size.x + (size_t)first;
        const float8 offset = vload8(0, columnSeeds + at);
        const int8 seed = fabs(offset) <= (float8)(0.5f);
        last = select(last, (int8)(y), seed);
        lastOffset = select(lastOffset, offset, seed);
        const float8 d = convert_float8((int8)(y) - last) - lastOffset;
        vstore8(select((float8)(INFINITY), weight * d * d, last >= (int8)(0)), 0, columnDistance + at);
    }
    int8 next = (int8)(-1);
    float8 nextOffset = (float8)(0.0f);
    for (int y = size.y - 1; y >= 0; --y) {
        const size_t at = (size_t)y * (size_t)size.x + (size_t)first;
        const float8 offset = vload8(0, columnSeeds + at);
        const int8 seed = fabs(offset) <= (float8)(0.5f);
        next = select(next, (int8)(y), seed);
        nextOffset = select(nextOffset, offset, seed);
        const float8 d = convert_float8(next - (int8)(y)) + nextOffset;
        const float8 own = vload8(0, columnDistance + at);
        vstore8(select(own, fmin(own, weight * d * d), next >= (int8)(0)), 0, columnDistance + at);
    }
}

// The lower envelope along each row of f into out (in place when they are one buffer); with
// keepLower, out keeps its own value where that is lower. Columns are walked as the rows of their
// transposed image. Each work item takes every global-size-th row, with an envelope of three floats
// per pixel of a row of its own in envelopes.
__kernel void DistanceEnvelopeAlongRows(__global const float *f, __global float *out, int2 size, float weight,
                                        int keepLower, __global float *envelopes)
{
    __global float *envelope = envelopes + (size_t)get_global_id(0) * (size_t)size.x * 3;
    for (int row = get_global_id(0); row < size.y; row += get_global_size(0)) {
        const size_t base = (size_t)row * (size_t)size.x;
        distanceLowerEnvelope(f + base, out + base, size.x, keepLower, weight, envelope);
    }
}

// out (size.y wide, size.x high) becomes in (size.x wide, size.y high) transposed, through tiles of
// 16 x 16 pixels, so that reads and writes both run along rows.
__kernel void DistanceTranspose(__global const float *in, __global float *out, int2 size)
{
    __local float tile[16][17];
    const int lx = get_local_id(0);
    const int ly = get_local_id(1);
    const int x0 = get_group_id(0) * 16;
    const int y0 = get_group_id(1) * 16;
    if (x0 + lx < size.x && y0 + ly < size.y)
        tile[ly][lx] = in[(size_t)(y0 + ly) * (size_t)size.x + (size_t)(x0 + lx)];
    barrier(CLK_LOCAL_MEM_FENCE);
    if (y0 + lx < size.y && x0 + ly < size.x)
        out[(size_t)(x0 + ly) * (size_t)size.y + (size_t)(y0 + lx)] = tile[lx][ly];
}
