// Stands in for the shared histogram program with one that does not compile.
__kernel void GenerateRowHistograms(read_only image2d_t image, write_only image2d_t rows)
{
    undefinedFunction(rows);
}
