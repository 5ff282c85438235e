/*
 * Translates the small integer codes for image formats and access into OpenCL constants. A code
 * outside its enum is not refused: it takes the function's default, which is RGBA, float or
 * unrestricted access.
 */
#pragma once

#include <CL/cl.h>

// Integer codes for image formats and access, as stored by the OpenCL memory wrappers.
enum CLChannelOrder { CLChannelOrder_R = 0, CLChannelOrder_RGBA = 1, CLChannelOrder_BGRA = 2, CLChannelOrder_ARGB = 3 };
enum CLChannelType { CLChannelType_UNorm8 = 0, CLChannelType_UNorm16 = 1, CLChannelType_Half = 2, CLChannelType_Float = 3 };
enum CLHostAccess { CLHostAccess_None = 0, CLHostAccess_Read = 1, CLHostAccess_Write = 2, CLHostAccess_ReadWrite = 3 };
enum CLKernelAccess { CLKernelAccess_Read = 0, CLKernelAccess_Write = 1, CLKernelAccess_ReadWrite = 2 };

inline cl_channel_order clChannelOrder(int order)
{
    switch (order) {
    case CLChannelOrder_R: return CL_R;
    case CLChannelOrder_BGRA: return CL_BGRA;
    case CLChannelOrder_ARGB: return CL_ARGB;
    default: return CL_RGBA;
    }
}

inline cl_channel_type clChannelType(int type)
{
    switch (type) {
    case CLChannelType_UNorm8: return CL_UNORM_INT8;
    case CLChannelType_UNorm16: return CL_UNORM_INT16;
    case CLChannelType_Half: return CL_HALF_FLOAT;
    default: return CL_FLOAT;
    }
}

// OpenCL has no flag for a host that both reads and writes; setting none allows both. Code 3
// therefore gives 0, which changes nothing when combined with the kernel flags.
inline cl_mem_flags clHostAccessFlags(int access)
{
    switch (access) {
    case CLHostAccess_None: return CL_MEM_HOST_NO_ACCESS;
    case CLHostAccess_Read: return CL_MEM_HOST_READ_ONLY;
    case CLHostAccess_Write: return CL_MEM_HOST_WRITE_ONLY;
    default: return 0;
    }
}

// Access as the kernels see it, independent of what the host may do.
inline cl_mem_flags clKernelAccessFlags(int access)
{
    switch (access) {
    case CLKernelAccess_Read: return CL_MEM_READ_ONLY;
    case CLKernelAccess_Write: return CL_MEM_WRITE_ONLY;
    default: return CL_MEM_READ_WRITE;
    }
}
