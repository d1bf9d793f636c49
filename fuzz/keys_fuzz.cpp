// Fuzz target: the key decoder on arbitrary terminal bytes, fed in arbitrary pieces with the Esc
// delay passing at arbitrary points. What waits never grows past the longest sequence kept, an
// expiry leaves nothing waiting, and without expiries the pieces decode exactly as the whole
// stream at once does.
//
// Input layout: [0] seed of the cuts, its bit 1 also whether the terminal reports the mouse;
// rest the bytes. A cut falls after a byte when the running seed says so; in the second pass
// every fourth cut is also an expiry.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "platform/terminal/key_decoder.h"

namespace {

bool same(const std::vector<DecodedInput>& a, const std::vector<DecodedInput>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a[i].kind != b[i].kind || a[i].key.ascii != b[i].key.ascii || a[i].key.scan != b[i].key.scan ||
        a[i].column != b[i].column || a[i].row != b[i].row)
      return false;
  return true;
}

void feed(KeyDecoder& decoder, std::string_view bytes, std::vector<DecodedInput>& out) {
  decode_key_bytes(decoder, bytes, out);
  FUZZ_CHECK(decoder.pending.size() <= key_sequence_max_bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  uint32_t seed = data[0] | 1u;
  const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  KeyDecoder start;
  start.mouse = (data[0] & 2) != 0;

  KeyDecoder whole = start;
  std::vector<DecodedInput> at_once;
  feed(whole, bytes, at_once);

  for (int pass = 0; pass < 2; ++pass) {
    KeyDecoder decoder = start;
    std::vector<DecodedInput> out;
    size_t from = 0;
    int cuts = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 3 != 0 && i + 1 < bytes.size()) continue;
      feed(decoder, bytes.substr(from, i + 1 - from), out);
      from = i + 1;
      if (pass == 1 && ++cuts % 4 == 0) {
        decoder_expire(decoder, out);
        FUZZ_CHECK(!decoder_waiting(decoder));
      }
    }
    if (pass == 0) FUZZ_CHECK(same(out, at_once));
    decoder_expire(decoder, out);
    FUZZ_CHECK(!decoder_waiting(decoder));
  }
  return 0;
}
