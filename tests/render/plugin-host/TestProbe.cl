typedef struct { int values[64]; } IntList;

__kernel void Range(__global int *out)
{
    if (get_global_id(0) == 0 && get_global_id(1) == 0) {
        out[0] = (int)get_global_size(0);
        out[1] = (int)get_global_size(1);
        out[2] = (int)get_local_size(0);
        out[3] = (int)get_local_size(1);
    }
}

__kernel void Ints(IntList list, __global int *out)
{
    for (int i = 0; i < 64; ++i)
        out[i] = list.values[i];
}
