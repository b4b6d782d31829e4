#include "checksumfile/Sections.h"

#include <cstring>

#include "checksumfile/MetadataSection.h"

namespace Quillet {

namespace {

constexpr HRESULT kInvalid = HRESULT_FROM_WIN32(ERROR_INVALID_DATA);

// What a section's payload is to the writer and the reader. A section without a
// reader refuses the file: its payload is not understood yet, and a section the file
// relies on must not pass unread.
struct stcSectionHandler {
  // Writes the whole section (PutSectionHead, then its payload) when p_state has one.
  void (*pfnWrite)(const State& p_state, OutputBuffer& p_out);
  // Reads the payload of p_head.ullLength bytes; the input stands at its first byte.
  HRESULT (*pfnRead)(InputBuffer& p_in, const stcSectionHead& p_head, State& p_state);
};

const char kMarkers[][kSectionMarkerBytes + 1] = {
#define QUILLET_SECTION_MARKER(name, marker) marker,
    QUILLET_SECTIONS(QUILLET_SECTION_MARKER)
#undef QUILLET_SECTION_MARKER
};

// In the list's order.
const stcSectionHandler kHandlers[] = {
    {WriteMetadataSection, ReadMetadataSection},
    {nullptr, nullptr},  // signature
};
static_assert(sizeof(kHandlers) / sizeof(kHandlers[0]) == kSectionCount);

// The list's index of the section p_pbMarker names, or kSectionCount.
size_t FindSection(const uint8_t* p_pbMarker) {
  for (size_t k = 0; k < kSectionCount; ++k)
    if (std::memcmp(kMarkers[k], p_pbMarker, kSectionMarkerBytes) == 0) return k;
  return kSectionCount;
}

}  // namespace

const uint8_t* SectionMarker(SectionKind p_eKind) {
  return reinterpret_cast<const uint8_t*>(kMarkers[static_cast<size_t>(p_eKind)]);
}

void PutSectionHead(OutputBuffer& p_out, SectionKind p_eKind, uint32_t p_ulVersion, uint64_t p_ullLength) {
  p_out.Put(SectionMarker(p_eKind), kSectionMarkerBytes);
  p_out.PutUInt32(p_ulVersion);
  p_out.PutUInt64(p_ullLength);
}

void WriteSections(const State& p_state, OutputBuffer& p_out) {
  for (const stcSectionHandler& handler : kHandlers)
    if (handler.pfnWrite != nullptr) handler.pfnWrite(p_state, p_out);
}

HRESULT ReadSections(InputBuffer& p_in, State& p_state) {
  size_t next = 0;  // the first index of the list a known section may still take
  while (p_in.GetRemaining() > 0) {
    stcSectionHead head{};
    head.ullOffset = p_in.GetPosition();
    if (p_in.GetRemaining() < kSectionHeadBytes) return kInvalid;
    if (!p_in.Get(head.abMarker, kSectionMarkerBytes) || !p_in.GetUInt32(&head.ulVersion) ||
        !p_in.GetUInt64(&head.ullLength))
      return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
    if (head.ullLength > p_in.GetRemaining()) return kInvalid;
    const size_t index = FindSection(head.abMarker);
    if (index == kSectionCount) {
      if (!p_in.Pass(head.ullLength)) return p_in.GetError() != S_OK ? p_in.GetError() : kInvalid;
      continue;
    }
    if (index < next || kHandlers[index].pfnRead == nullptr) return kInvalid;
    next = index + 1;
    const uint64_t end = p_in.GetPosition() + head.ullLength;
    HRESULT code = kHandlers[index].pfnRead(p_in, head, p_state);
    if (code != S_OK) return code;
    // A handler takes exactly its payload.
    if (p_in.GetPosition() != end) return kInvalid;
  }
  return S_OK;
}

}  // namespace Quillet
