// The PNG encoding: libpng's error path is a long jump, so the part that
// can jump holds only plain values.
#include "platform/virtual_pc/host/pictures/png_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstring>

#include "platform/virtual_pc/screen_colors.h"

namespace {

// Turns a picture of colour numbers into a 4-bit palette PNG on an open descriptor. WritePng
// checks the dimensions, builds the palette and packs the rows before libpng is entered, so the
// vectors stay outside the function that a long jump returns to. Encode then drives libpng, which
// hands its output to WriteBytes. The Sink carries the descriptor in and the errno of a failed
// write back out.
struct Sink {
  int fd;
  int error;  // errno of a write that failed, else 0
};

void WriteBytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  while (length > 0 && sink->error == 0) {
    const ssize_t n = write(sink->fd, data, length);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of zero bytes sets no errno, so EIO keeps the error nonzero for WritePng to
      // report.
      sink->error = n < 0 ? errno : EIO;
      // Does not return: it jumps to the setjmp in Encode.
      png_error(png, "write failed");
    }
    data += n;
    length -= static_cast<png_size_t>(n);
  }
}

// Nothing is buffered here, but a null flush function would make libpng use its own, which takes
// the io pointer for a FILE.
void Flush(png_structp) {}

// Rows packed two pixels a byte, the left one high.
bool Encode(Sink& sink, int width, int height, const png_byte* rows, std::size_t rowBytes,
            const png_color* palette) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (png == nullptr) return false;
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    return false;
  }
  // An error in the libpng calls below comes back here with a nonzero value, and both structures
  // are freed.
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, WriteBytes, Flush);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 4,
               PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_PLTE(png, info, palette, 16);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y)
    png_write_row(png, rows + static_cast<std::size_t>(y) * rowBytes);
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

bool WritePng(int fd, const ColorPicture& picture, std::string& error) {
  if (picture.width <= 0 || picture.height <= 0 ||
      picture.colors.size() !=
          static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height)) {
    error = "empty picture";
    return false;
  }
  png_color palette[16];
  for (int c = 0; c < 16; ++c) {
    const Rgb rgb = CgaRgb(c);
    palette[c] = png_color{rgb.r, rgb.g, rgb.b};
  }
  // Rounded up for an odd width: 5 pixels take (5 + 1) / 2 = 3 bytes.
  const std::size_t rowBytes = (static_cast<std::size_t>(picture.width) + 1) / 2;
  std::vector<png_byte> rows(rowBytes * static_cast<std::size_t>(picture.height), 0);
  const auto width = static_cast<std::size_t>(picture.width);
  for (std::size_t y = 0; y < static_cast<std::size_t>(picture.height); ++y) {
    const std::uint8_t* from = picture.colors.data() + y * width;
    png_byte* to = rows.data() + y * rowBytes;
    // Colours 3 and 12 become 0x3C; the mask keeps a larger number out of its neighbour's half.
    for (std::size_t x = 0; x + 1 < width; x += 2)
      to[x / 2] = static_cast<png_byte>((from[x] & 15) << 4 | (from[x + 1] & 15));
    if (width % 2 != 0) to[width / 2] = static_cast<png_byte>((from[width - 1] & 15) << 4);
  }
  Sink sink{fd, 0};
  if (!Encode(sink, picture.width, picture.height, rows.data(), rowBytes, palette)) {
    error = sink.error != 0 ? std::strerror(sink.error) : "the PNG encoder failed";
    return false;
  }
  return true;
}
