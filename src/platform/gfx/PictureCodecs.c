/*
 * Decodes PNG and JPEG files held in memory into 8-bit RGBA rows, through libpng and libjpeg. Each
 * format is meant to be called twice with the same data: without a pixel buffer it reads just the
 * header and fills the picture's size and the least bytes such a file could have; with a buffer of
 * width * height * 4 bytes it checks that size again and decodes. Library errors, and warnings of
 * damage, leave by a long jump to the setjmp in PngRun or JpegRun, which returns 0 with the
 * message already copied. The public functions own the decoder and destroy it after success and
 * failure alike.
 */
#include "platform/gfx/PictureCodecs.h"

#include <setjmp.h>
#include <stdio.h>
#include <string.h>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

/* Deflate packs at most 1032 bytes into one. */
#define DEFLATE_MOST_RATIO 1032u
/* What libjpeg may take for itself (a progressive picture keeps every coefficient); beyond it
   the picture is refused rather than the game starved. */
#define JPEG_MOST_MEMORY (256L * 1024 * 1024)
/* The largest ancillary chunk libpng may unpack (text, colour profile). */
#define PNG_MOST_CHUNK_BYTES (8u * 1024 * 1024)

/* Cuts a text that is too long but still ends it with a zero; with an errorSize of 0 it writes
   nothing, so error may then be null. */
static void CopyMessage(char* error, size_t errorSize, const char* text)
{
    if (errorSize > 0) snprintf(error, errorSize, "%s", text ? text : "unknown error");
}

/* ---- PNG ------------------------------------------------------------------------------------ */

typedef struct PngJob {
    const unsigned char* data;
    size_t size;
    /* Never beyond size, which keeps the subtraction in PngReadBytes from wrapping around. */
    size_t position;
    char* error;
    size_t errorSize;
    int warned;
} PngJob;

static void PngReadBytes(png_structp png, png_bytep out, size_t length)
{
    PngJob* job = (PngJob*)png_get_io_ptr(png);
    /* png_error does not return, so the copy below runs only when all the bytes are there. */
    if (length > job->size - job->position) png_error(png, "the file ends early");
    memcpy(out, job->data + job->position, length);
    job->position += length;
}

static void PngOnError(png_structp png, png_const_charp message)
{
    PngJob* job = (PngJob*)png_get_error_ptr(png);
    /* The first complaint is the telling one: an error often only follows up a warning. */
    if (!job->warned) CopyMessage(job->error, job->errorSize, message);
    png_longjmp(png, 1);
}

/* libpng goes on after a warning; the picture is refused once the call returns. */
static void PngOnWarning(png_structp png, png_const_charp message)
{
    PngJob* job = (PngJob*)png_get_error_ptr(png);
    if (!job->warned) CopyMessage(job->error, job->errorSize, message);
    job->warned = 1;
}

static void PngRefuseWarnings(png_structp png, const PngJob* job)
{
    /* The message was stored by PngOnWarning. The jump lands in PngRun's setjmp, so this may be
       called only while PngRun is running. */
    if (job->warned) png_longjmp(png, 1);
}

static int PngRun(png_structp png, png_infop info, PngJob* job, QorPictureInfo* picture, unsigned char* rgba)
{
    png_uint_32 width = 0, height = 0, y;
    int depth = 0, colour = 0, interlace = 0, passes, pass;
    size_t stride;

    /* Errors in the calls below come back here. The locals are not read after the jump; what must
       outlast it lies in the caller's job. */
    if (setjmp(png_jmpbuf(png))) return 0;
    png_read_info(png, info);
    PngRefuseWarnings(png, job);
    png_get_IHDR(png, info, &width, &height, &depth, &colour, &interlace, NULL, NULL);
    if (!rgba) {
        picture->width = width;
        picture->height = height;
        /* No transformation is set yet, so the row bytes are those of the file's own format, plus
           one filter byte per row. 1000 by 1000 in 8-bit RGB gives 1000 * 3001 / 1032 = 2907
           bytes. */
        picture->leastFileBytes =
            (unsigned long long)height * ((unsigned long long)png_get_rowbytes(png, info) + 1) / DEFLATE_MOST_RATIO;
        return 1;
    }
    /* The caller's buffer was sized from picture, so a different size here could write past its
       end. */
    if (width != picture->width || height != picture->height) {
        CopyMessage(job->error, job->errorSize, "the picture changed its size");
        return 0;
    }
    /* Whatever the file holds becomes 8-bit red, green, blue, alpha. */
    png_set_expand(png);
    /* 16-bit channels are scaled to 8 bits, grey is repeated into three channels, and a picture
       without alpha gets an opaque one. */
    png_set_scale_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    passes = png_set_interlace_handling(png);
    /* Puts the transformations into effect, so it must follow all of them; only then does
       png_get_rowbytes report the converted row. */
    png_read_update_info(png, info);
    PngRefuseWarnings(png, job);
    stride = (size_t)width * 4;
    if (png_get_rowbytes(png, info) != stride) {
        CopyMessage(job->error, job->errorSize, "the pixels do not unpack to 8-bit RGBA");
        return 0;
    }
    /* An interlaced picture fills each row over several passes, on top of the earlier ones. */
    for (pass = 0; pass < passes; ++pass) {
        for (y = 0; y < height; ++y) {
            png_read_row(png, rgba + (size_t)y * stride, NULL);
            PngRefuseWarnings(png, job);
        }
    }
    /* Reads the chunks after the pixels too, so damage there also refuses the picture. */
    png_read_end(png, NULL);
    PngRefuseWarnings(png, job);
    return 1;
}

int QorDecodePng(const unsigned char* data, size_t size, QorPictureInfo* picture, unsigned char* rgba, char* error,
                 size_t errorSize)
{
    PngJob job;
    png_structp png;
    png_infop info;
    int ok;

    CopyMessage(error, errorSize, "");
    /* The size is tested first because the signature check reads eight bytes. */
    if (!data || size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        CopyMessage(error, errorSize, "not a PNG file");
        return 0;
    }
    memset(&job, 0, sizeof job);
    job.data = data;
    job.size = size;
    job.error = error;
    job.errorSize = errorSize;
    png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, PngOnError, PngOnWarning);
    if (!png) {
        CopyMessage(error, errorSize, "libpng cannot start");
        return 0;
    }
    info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, NULL, NULL);
        CopyMessage(error, errorSize, "libpng cannot start");
        return 0;
    }
    png_set_read_fn(png, &job, PngReadBytes);
    png_set_user_limits(png, QOR_MAX_PICTURE_EXTENT, QOR_MAX_PICTURE_EXTENT);
    png_set_chunk_malloc_max(png, PNG_MOST_CHUNK_BYTES);
    ok = PngRun(png, info, &job, picture, rgba);
    /* Reached after a long jump as well, since that ends in PngRun returning 0. */
    png_destroy_read_struct(&png, &info, NULL);
    return ok;
}

/* ---- JPEG ----------------------------------------------------------------------------------- */

typedef struct JpegJob {
    /* Holds the jump target and message buffer that the error callback finds again through the
       decoder's client_data. */
    struct jpeg_decompress_struct decoder;
    struct jpeg_error_mgr errors;
    jmp_buf jump;
    char* error;
    size_t errorSize;
} JpegJob;

static void JpegOnError(j_common_ptr decoder)
{
    JpegJob* job = (JpegJob*)decoder->client_data;
    char text[JMSG_LENGTH_MAX];
    /* libjpeg raises this code when the memory limit is passed and it has no temporary files to
       move data to; the text then names the limit, 256 MB. */
    if (decoder->err->msg_code == JERR_NO_BACKING_STORE)
        snprintf(text, sizeof text, "the picture needs more than %ld MB to decode", JPEG_MOST_MEMORY >> 20);
    else
        (*decoder->err->format_message)(decoder, text);
    CopyMessage(job->error, job->errorSize, text);
    longjmp(job->jump, 1);
}

/* Level -1 warns of corrupt data (a cut file, a broken code): refused like an error. Higher
   levels only trace. */
static void JpegOnMessage(j_common_ptr decoder, int level)
{
    if (level < 0) JpegOnError(decoder);
}

static int JpegRun(JpegJob* job, const unsigned char* data, size_t size, QorPictureInfo* picture,
                   unsigned char* rgba)
{
    struct jpeg_decompress_struct* decoder = &job->decoder;
    size_t stride;

    /* Set before the decoder is created, because creating it can already fail through JpegOnError. */
    if (setjmp(job->jump)) return 0;
    jpeg_create_decompress(decoder);
    /* The memory manager exists only once the decoder is created, and the limit has to stand
       before the header and pixels claim memory. */
    decoder->mem->max_memory_to_use = JPEG_MOST_MEMORY;
    jpeg_mem_src(decoder, data, (unsigned long)size);
    jpeg_read_header(decoder, TRUE);
    if (!rgba) {
        picture->width = decoder->image_width;
        picture->height = decoder->image_height;
        /* Every block costs at least one bit, and the most subsampled component has one block
           for 32 by 32 pixels. */
        picture->leastFileBytes = ((unsigned long long)(decoder->image_width + 31) / 32) *
                                  ((decoder->image_height + 31) / 32) / 8;
        return 1;
    }
    if (decoder->image_width != picture->width || decoder->image_height != picture->height) {
        CopyMessage(job->error, job->errorSize, "the picture changed its size");
        return 0;
    }
    switch (decoder->jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB:
        break;
    default:
        CopyMessage(job->error, job->errorSize, "only grey and colour JPEG files are read (not CMYK)");
        return 0;
    }
    /* Must come after jpeg_read_header, which chooses a default output format, and before
       jpeg_start_decompress, which acts on it. This libjpeg-turbo format writes opaque alpha. */
    decoder->out_color_space = JCS_EXT_RGBA;
    jpeg_start_decompress(decoder);
    if (decoder->output_width != picture->width || decoder->output_height != picture->height ||
        decoder->output_components != 4) {
        CopyMessage(job->error, job->errorSize, "the pixels do not unpack to 8-bit RGBA");
        return 0;
    }
    stride = (size_t)picture->width * 4;
    while (decoder->output_scanline < decoder->output_height) {
        /* jpeg_read_scanlines advances output_scanline itself, so the row pointer is worked out
           afresh each time round. */
        JSAMPROW row = rgba + (size_t)decoder->output_scanline * stride;
        if (jpeg_read_scanlines(decoder, &row, 1) != 1) {
            CopyMessage(job->error, job->errorSize, "the file ends early");
            return 0;
        }
    }
    jpeg_finish_decompress(decoder);
    return 1;
}

int QorDecodeJpeg(const unsigned char* data, size_t size, QorPictureInfo* picture, unsigned char* rgba, char* error,
                  size_t errorSize)
{
    JpegJob job;
    int ok;

    CopyMessage(error, errorSize, "");
    if (!data || size < 3 || data[0] != 0xFF || data[1] != 0xD8) {
        CopyMessage(error, errorSize, "not a JPEG file");
        return 0;
    }
    /* Zeroed, so that destroying a decoder whose creation failed part-way is harmless. */
    memset(&job, 0, sizeof job);
    job.error = error;
    job.errorSize = errorSize;
    /* jpeg_std_error fills in every default handler, so the two replacements have to follow it. */
    job.decoder.err = jpeg_std_error(&job.errors);
    job.errors.error_exit = JpegOnError;
    job.errors.emit_message = JpegOnMessage;
    job.decoder.client_data = &job;
    ok = JpegRun(&job, data, size, picture, rgba);
    jpeg_destroy_decompress(&job.decoder);
    return ok;
}
