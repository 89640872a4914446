#pragma once

/** Marks a hot loop function to be compiled twice, for the x86-64 baseline (SSE2) and for
    AVX2 with FMA; the loader picks the one the user's CPU runs (GCC and clang function
    multiversioning, resolved once through an ifunc). The shipped binary runs on any x86-64
    CPU. Only with GCC, which builds the product: clang 14 wants the mark on every
    declaration as well, and its builds (the sanitizer runs) are fine on the baseline.
    Elsewhere (macOS, ARM: NEON is the baseline there) it marks nothing.
*/
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && ! defined(__clang__)
 #define MORVANTIS_VECTOR_CLONES __attribute__ ((target_clones ("arch=x86-64-v3", "default")))
#else
 #define MORVANTIS_VECTOR_CLONES
#endif

/** Lambdas are functions of their own: marked with this, they are inlined and share the
    vector clone of the function they belong to, instead of running on the baseline. */
#if defined(__GNUC__) || defined(__clang__)
 #define MORVANTIS_INLINE_LAMBDA __attribute__ ((always_inline))
#else
 #define MORVANTIS_INLINE_LAMBDA
#endif
