/*
 * Stand-in for the MEX and matrix API, for the unit tests.
 *
 * Declares exactly the functions the gateway calls, with the semantics it
 * relies on: arrays made during a call and not handed back are freed when the
 * call ends (also when it fails), mexErrMsgIdAndTxt ends the call, the MEX lock
 * is a count, and the exit hook runs when the library is cleared.
 * Tests build and inspect arrays, and call a gateway, through standin/host.h.
 */
#ifndef STANDIN_MEX_H
#define STANDIN_MEX_H

#include <stdbool.h>
#include <stddef.h>

#if defined(_WIN32)
#if defined(STANDIN_BUILDING_HOST)
#define STANDIN_API __declspec(dllexport)
#else
#define STANDIN_API __declspec(dllimport)
#endif
#else
#define STANDIN_API __attribute__((visibility("default")))
#endif

/* Lets the compiler flag a message passed as the format (its percent signs
 * would be expanded); messages belong in the arguments of "%s". */
#if defined(__GNUC__)
#define STANDIN_PRINTF_FORMAT(format_index, first_arg) __attribute__((format(printf, format_index, first_arg)))
#else
#define STANDIN_PRINTF_FORMAT(format_index, first_arg)
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct mxArray_tag mxArray;
typedef size_t mwSize;
typedef size_t mwIndex;
typedef bool mxLogical;
/* Char data as MATLAB keeps it: UTF-16 code units. */
#ifndef __cplusplus
#include <uchar.h>
#endif
typedef char16_t mxChar;
typedef enum { mxREAL = 0, mxCOMPLEX = 1 } mxComplexity;
/* Array classes, numbered as MATLAB numbers them. */
// clang-format off
typedef enum {
    mxUNKNOWN_CLASS = 0, mxCELL_CLASS = 1, mxSTRUCT_CLASS = 2, mxLOGICAL_CLASS = 3, mxCHAR_CLASS = 4,
    mxVOID_CLASS = 5, mxDOUBLE_CLASS = 6, mxSINGLE_CLASS = 7, mxINT8_CLASS = 8, mxUINT8_CLASS = 9,
    mxINT16_CLASS = 10, mxUINT16_CLASS = 11, mxINT32_CLASS = 12, mxUINT32_CLASS = 13, mxINT64_CLASS = 14,
    mxUINT64_CLASS = 15, mxFUNCTION_CLASS = 16
} mxClassID;
// clang-format on

/* The gateway's entry point, as the host calls it. */
void mexFunction(int nlhs, mxArray* plhs[], int nrhs, const mxArray* prhs[]);

STANDIN_API int mexAtExit(void (*exit_function)(void));
STANDIN_API void mexErrMsgIdAndTxt(const char* identifier, const char* format, ...) STANDIN_PRINTF_FORMAT(2, 3);
STANDIN_API void mexLock(void);
STANDIN_API void mexUnlock(void);
STANDIN_API bool mexIsLocked(void);

STANDIN_API bool mxIsChar(const mxArray* array);
STANDIN_API bool mxIsStruct(const mxArray* array);
STANDIN_API bool mxIsEmpty(const mxArray* array);
STANDIN_API bool mxIsLogical(const mxArray* array);
STANDIN_API bool mxIsNumeric(const mxArray* array);
STANDIN_API bool mxIsDouble(const mxArray* array);
STANDIN_API bool mxIsCell(const mxArray* array);
STANDIN_API bool mxIsLogicalScalarTrue(const mxArray* array);
STANDIN_API char* mxArrayToString(const mxArray* array);
STANDIN_API void mxFree(void* pointer);
STANDIN_API mxArray* mxGetField(const mxArray* array, mwIndex index, const char* field_name);
STANDIN_API size_t mxGetNumberOfElements(const mxArray* array);
STANDIN_API size_t mxGetM(const mxArray* array);
STANDIN_API mwSize mxGetNumberOfDimensions(const mxArray* array);
STANDIN_API mxChar* mxGetChars(const mxArray* array);
STANDIN_API double mxGetScalar(const mxArray* array);
STANDIN_API mxArray* mxCreateStructMatrix(mwSize m, mwSize n, int field_count, const char** field_names);
STANDIN_API void mxSetField(mxArray* array, mwIndex index, const char* field_name, mxArray* value);
STANDIN_API mxArray* mxCreateString(const char* text);
STANDIN_API mxArray* mxCreateLogicalScalar(bool value);
STANDIN_API mxArray* mxCreateDoubleScalar(double value);
STANDIN_API mxArray* mxCreateDoubleMatrix(mwSize m, mwSize n, mxComplexity complexity);
/* Elements left unset: the caller writes every one. The stand-in makes real
 * double matrices only, and poisons their elements (standin/host.h). */
STANDIN_API mxArray* mxCreateUninitNumericMatrix(size_t m, size_t n, mxClassID classid, mxComplexity complexity);
STANDIN_API double* mxGetDoubles(const mxArray* array);
STANDIN_API mxArray* mxCreateCellMatrix(mwSize m, mwSize n);
STANDIN_API void mxSetCell(mxArray* array, mwIndex index, mxArray* value);
STANDIN_API mxArray* mxGetCell(const mxArray* array, mwIndex index);
STANDIN_API void mxDestroyArray(mxArray* array);

#ifdef __cplusplus
} /* extern "C" */
#endif

#endif /* STANDIN_MEX_H */
