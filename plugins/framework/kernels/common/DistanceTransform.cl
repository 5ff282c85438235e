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

// The lower envelope of the parabolas weight * (i - j)^2 + f[j] along a line (infinite f[j] make
// none), built one position at a time: each parabola of the envelope holds its position, its height
// and the point from which it is lowest, the k-th at envelope[k * stride]. Intersections are formed
// around the midpoint of two positions, which keeps them exact to float rounding on long lines.
void distanceEnvelopeAdd(float fq, int q, int *k, float weight, __global float *envelope, int stride)
{
    if (!(fq < INFINITY))
        return;
    float s = -INFINITY;
    int top = *k;
    while (top >= 0) {
        __global const float *e = envelope + top * stride;
        s = (fq - e[1]) / (2.0f * weight * ((float)q - e[0])) + 0.5f * ((float)q + e[0]);
        if (top == 0 || s > e[2])
            break;
        --top;
    }
    ++top;
    __global float *e = envelope + top * stride;
    e[0] = (float)q;
    e[1] = fq;
    e[2] = s;
    *k = top;
}

// The envelope's value at position q, its parabolas walked in order by j as q grows; INFINITY when
// it has none (k below 0).
float distanceEnvelopeAt(int q, int *j, int k, float weight, __global const float *envelope, int stride)
{
    if (k < 0)
        return INFINITY;
    while (*j < k && envelope[(*j + 1) * stride + 2] < (float)q)
        ++*j;
    const float dq = (float)q - envelope[*j * stride];
    return weight * dq * dq + envelope[*j * stride + 1];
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

// The lower envelope along each row of f into out (f itself, or with keepLower, the lower of its
// own value and the envelope's). Each work item takes every global-size-th row, with an envelope of
// three floats per pixel of a row of its own in envelopes.
__kernel void DistanceEnvelopeAlongRows(__global const float *f, __global float *out, int2 size, float weight,
                                        int keepLower, __global float *envelopes)
{
    __global float *envelope = envelopes + (size_t)get_global_id(0) * (size_t)size.x * 3;
    for (int row = get_global_id(0); row < size.y; row += get_global_size(0)) {
        __global const float *line = f + (size_t)row * (size_t)size.x;
        __global float *result = out + (size_t)row * (size_t)size.x;
        int k = -1;
        for (int q = 0; q < size.x; ++q)
            distanceEnvelopeAdd(line[q], q, &k, weight, envelope, 3);
        int j = 0;
        for (int q = 0; q < size.x; ++q) {
            const float d = distanceEnvelopeAt(q, &j, k, weight, envelope, 3);
            result[q] = keepLower != 0 ? fmin(result[q], d) : d;
        }
    }
}

// The lower envelope down each column of f, in place. A work item walks eight neighbouring columns
// at once, one row at a time, so each step reads a whole run of memory; it takes every
// global-size-th group of eight, with the envelopes of eight columns interleaved in envelopes.
__kernel void DistanceEnvelopeDownColumns(__global float *f, int2 size, float weight, __global float *envelopes)
{
    __global float *envelope = envelopes + (size_t)get_global_id(0) * (size_t)size.y * 24;
    for (int first = get_global_id(0) * 8; first < size.x; first += get_global_size(0) * 8) {
        const int lanes = min(8, size.x - first);
        int k[8];
        int j[8];
        for (int lane = 0; lane < 8; ++lane) {
            k[lane] = -1;
            j[lane] = 0;
        }
        for (int q = 0; q < size.y; ++q) {
            __global const float *row = f + (size_t)q * (size_t)size.x + (size_t)first;
            for (int lane = 0; lane < lanes; ++lane)
                distanceEnvelopeAdd(row[lane], q, &k[lane], weight, envelope + 3 * lane, 24);
        }
        for (int q = 0; q < size.y; ++q) {
            __global float *row = f + (size_t)q * (size_t)size.x + (size_t)first;
            for (int lane = 0; lane < lanes; ++lane)
                row[lane] = distanceEnvelopeAt(q, &j[lane], k[lane], weight, envelope + 3 * lane, 24);
        }
    }
}
