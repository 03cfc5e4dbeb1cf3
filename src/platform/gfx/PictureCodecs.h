#pragma once

/* PNG and JPEG decoding through libpng and libjpeg. Both libraries report errors by jumping out
   of their own code (setjmp/longjmp); every jump lands in plain C, in PictureCodecs.c, so no C++
   object is ever skipped over. A warning of either library counts as an error: a picture that
   makes the library complain is refused, not half used.

   Each decoder is called twice: first with rgba null, to read the picture's size (nothing is
   allocated for the pixels), then with rgba holding width * height * 4 bytes, to decode the
   picture into it, 8-bit red, green, blue, alpha per pixel, the top row first. */

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The largest width or height read, as for DDS files. */
#define QOR_MAX_PICTURE_EXTENT 16384

typedef struct QorPictureInfo {
    unsigned width;
    unsigned height;
    /* The fewest bytes of file a picture of this size can be stored in, however well it
       compresses: a file shorter than that cannot hold the picture it claims. */
    unsigned long long leastFileBytes;
} QorPictureInfo;

/* 1 on success; 0 with the reason (zero-terminated, cut to errorSize) in error. On the second
   call the file must still claim the size in info. */
int QorDecodePng(const unsigned char* data, size_t size, QorPictureInfo* info, unsigned char* rgba, char* error,
                 size_t errorSize);
int QorDecodeJpeg(const unsigned char* data, size_t size, QorPictureInfo* info, unsigned char* rgba, char* error,
                  size_t errorSize);

#ifdef __cplusplus
}
#endif
