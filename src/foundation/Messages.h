// The product's texts, each once: progress activities, error lines, detail lines, the
// module's warnings and prompts, and the headers and cells of its table views (filled
// into the module's format file when the module is built, tools/fill_messages.cpp).
// The engine formats its own texts (printf-style placeholders, foundation/Formatter.h);
// the module asks for its texts by number (quillet_message_text) and fills their
// {0}-style placeholders itself. The numbers are part of the library's interface and
// never change; a new text takes the next one.
#pragma once

#include <cstdint>

namespace Quillet {

// Each row is X(name, number, text). Every user defines X to take the part it needs, so a
// message's enumerator, number and text cannot drift apart. Texts using %s, %x, %08x, %I64i or
// %I64x go through the engine's formatter, and their arguments must match in count and type, for
// example one int64 and then four uint32 for DetailMd5. Texts using {0}, {1} or {0:x} are filled
// by the module, and one placeholder may appear twice, as in RootsFewer. A new row goes at the end
// with the next number, since Messages.cpp requires each number to equal its row.
#define QUILLET_MESSAGES(X)                                                                                   \
  X(Searching, 0, u"Durchsuchen von ")                                                                        \
  X(Processing, 1, u"Verarbeiten von ")                                                                       \
  X(SearchFailed, 2, u"Durchsuchen von Ordner '%s' fehlgeschlagen (0x%x)\n")                                  \
  X(ChecksumFailed, 3, u"%s\n   -> da gab es einen Fehler")                                                   \
  X(CannotOpenChecksumFile, 4, u"konnte die Prüfsummendatei nicht öffnen (0x%x)")                             \
  X(CannotReadChecksumFile, 5, u"konnte die Prüfsummendatei nicht lesen (0x%x)")                              \
  X(CannotCreateChecksumFile, 6, u"konnte die Prüfsummendatei nicht anlegen (0x%x)")                          \
  X(CannotWriteChecksumFile, 7, u"konnte die Prüfsummendatei nicht schreiben (0x%x)")                         \
  X(PathNotFound, 8, u"Datei oder Ordner '%s' nicht gefunden")                                                \
  X(InvalidPattern, 9, u"ungültiges Platzhaltermuster '%s'")                                                  \
  X(ChecksumIncomplete, 10, u"Prüfsumme von '%s' fehlt oder ist unvollständig")                               \
  X(OutOfMemory, 11, u"nicht genug Arbeitsspeicher")                                                          \
  X(DetailCrc, 12, u"\n   -> Länge: %I64i -> Prüfsumme: %08x\n")                                              \
  X(DetailMd5, 13, u"\n   -> Länge: %I64i -> Prüfsumme: %08x %08x %08x %08x\n")                               \
  X(DetailDate, 14, u"\n   -> Länge: %I64i -> erstellt: %I64x -> verändert: %I64x\n")                         \
  X(DetailSize, 15, u"\n   -> Länge: %I64i\n")                                                                \
  X(ItemNew, 16, u"\n   -> neues Element\n")                                                                  \
  X(ItemMissing, 17, u"\n   -> fehlendes Element\n")                                                          \
  X(ItemChanged, 18, u"\n   -> verändertes Element\n")                                                        \
  X(ReferenceKindDiffers, 19,                                                                                 \
    u"die Prüfsummenarten unterscheiden sich (Reference: {0}, Type: {1}); die Referenz wird nicht benutzt")   \
  X(RootPathsDiffer, 20,                                                                                      \
    u"die Wurzelpfade unterscheiden sich (Data1: '{0}', Data2: '{1}'); verglichen wurde nach der Position")   \
  X(KindsDiffer, 21,                                                                                          \
    u"die Prüfsummenarten unterscheiden sich (Data1: {0}, Data2: {1}); verglichen wurde nur die Länge")       \
  X(OneRootMore, 22, u"Data2 hat 1 Wurzel mehr als Data1; sie wurde nicht verglichen")                        \
  X(RootsMore, 23, u"Data2 hat {0} Wurzeln mehr als Data1; sie wurden nicht verglichen")                      \
  X(OneRootFewer, 24,                                                                                         \
    u"Data2 hat 1 Wurzel weniger als Data1; die Einträge der letzten Wurzel von Data1 sind als fehlend "      \
    u"aufgeführt")                                                                                            \
  X(RootsFewer, 25,                                                                                           \
    u"Data2 hat {0} Wurzeln weniger als Data1; die Einträge der letzten {0} Wurzeln von Data1 sind als "      \
    u"fehlend aufgeführt")                                                                                    \
  X(DataReleased, 26, u"die Prüfsummendaten wurden bereits freigegeben")                                      \
  X(InvalidArgument, 27, u"ungültiges Argument (0x80070057)")                                                 \
  X(InternalError, 28, u"interner Fehler der Prüfsummenbibliothek ({0})")                                     \
  X(StoreFile, 29, u"Prüfsummendatei anlegen")                                                                \
  X(StoreOrReplaceFile, 30, u"Prüfsummendatei anlegen oder ersetzen")                                       \
  X(DetailSha256, 31, u"\n   -> Länge: %I64i -> Prüfsumme: %08x %08x %08x %08x %08x %08x %08x %08x\n")      \
  X(NotTransferredData, 32, u"{0} ist kein übertragener Prüfsummendatensatz")                                 \
  X(NotTransferredRecord, 33, u"{0} ist kein übertragener Datensatz vom Typ {1}")                             \
  X(TooLargeToTransfer, 34, u"die Prüfsummendaten sind mit {0} Bytes zu groß für die Übertragung")            \
  X(ViewKind, 35, u"Art")                                                                                     \
  X(ViewEntries, 36, u"Einträge")                                                                             \
  X(ViewRoots, 37, u"Wurzeln")                                                                                \
  X(ViewReleased, 38, u"freigegeben")                                                                         \
  X(ViewSize, 39, u"Länge")                                                                                   \
  X(ViewChecksum, 40, u"Prüfsumme")                                                                           \
  X(ViewPath, 41, u"Pfad")                                                                                    \
  X(ViewFolder, 42, u"Ordner")                                                                                \
  X(ViewChanges, 43, u"Änderungen")                                                                           \
  X(ViewMoved, 44, u"Verschoben")                                                                             \
  X(ViewNew, 45, u"+ neu")                                                                                    \
  X(ViewMissing, 46, u"- fehlt")                                                                              \
  X(ViewChanged, 47, u"* verändert")                                                                          \
  X(ViewMovedFrom, 48, u"von ")                                                                               \
  X(ViewMovedTo, 49, u"nach ")                                                                                \
  X(NoTransferredBytes, 50, u"der übertragene Prüfsummendatensatz enthält keine Prüfsummendaten")              \
  X(ReportFile, 51, u"Änderungsbericht anlegen")                                                              \
  X(ReportOrReplaceFile, 52, u"Änderungsbericht anlegen oder ersetzen")                                       \
  X(CannotCreateReport, 53, u"konnte den Änderungsbericht nicht anlegen (0x{0:x})")                           \
  X(ReportTitle, 54, u"Änderungsbericht")                                                                     \
  X(ReportMade, 55, u"erstellt")                                                                              \
  X(ReportBefore, 56, u"vorher")                                                                              \
  X(ReportAfter, 57, u"nachher")                                                                              \
  X(ReportBytesAdded, 58, u"Bytes hinzugekommen")                                                             \
  X(ReportBytesRemoved, 59, u"Bytes entfernt")                                                                \
  X(ReportBytesChanged, 60, u"Bytes in veränderten Dateien")                                                  \
  X(ReportChangeKinds, 61, u"Änderungen nach Art")                                                            \
  X(ReportCreationTime, 62, u"Erstellzeit")                                                                   \
  X(ReportLastWriteTime, 63, u"Änderungszeit")                                                                \
  X(ReportKindFlip, 64, u"Datei oder Ordner")                                                                 \
  X(ReportMode, 65, u"Modus")                                                                                 \
  X(ReportOwner, 66, u"Besitzer")                                                                             \
  X(ReportGroup, 67, u"Gruppe")                                                                               \
  X(ReportSecurity, 68, u"Sicherheit")                                                                        \
  X(ReportDigest, 69, u"Digest")                                                                              \
  X(ReportSigner, 70, u"signiert von")                                                                        \
  X(ReportTreemap, 71, u"Wo sich etwas geändert hat (Fläche nach Länge)")                                     \
  X(ReportWhole, 72, u"alles")                                                                                \
  X(ReportUnchanged, 73, u"unverändert")                                                                      \
  X(ReportFilterText, 74, u"Pfad enthält …")                                                                  \
  X(ReportShown, 75, u"{0} von {1} Unterschieden")                                                            \
  X(ReportNoDifferences, 76, u"keine Unterschiede")                                                           \
  X(ReportShowAll, 77, u"alle zeigen")                                                                        \
  X(ReportHost, 78, u"Rechner")                                                                               \
  X(ReportFleet, 79, u"Unterschiede je Rechner und Ordner")                                                   \
  X(ReportDrift, 80, u"Pfade, die sich auf den meisten Rechnern geändert haben")                             \
  X(MetadataDiffers, 81,                                                                                      \
    u"die erfassten Angaben unterscheiden sich (Data1: {0}, Data2: {1}); verglichen wurde nur, was beide "     \
    u"erfasst haben")                                                                                          \
  X(SignatureInvalid, 82, u"die Signatur der Prüfsummendatei ist ungültig")                                   \
  X(NotSigned, 83, u"die Prüfsummendatei ist nicht signiert")                                                \
  X(SignerNotAccepted, 84, u"die Prüfsummendatei ist von '{0}' signiert, der nicht unter Signer steht")       \
  X(NotSealed, 85, u"die Prüfsummendatei ist nicht versiegelt")                                              \
  X(CertificateWithoutKey, 86, u"zum Zertifikat '{0}' gibt es keinen privaten Schlüssel")                     \
  X(CertificateKeyUnsupported, 87,                                                                            \
    u"mit dem Schlüssel des Zertifikats '{0}' kann nicht signiert werden (RSA ab 2048 Bit oder ECDSA P-256, "   \
    u"P-384, P-521)")                                                                                          \
  X(SigningFailed, 88, u"konnte die Prüfsummendatei nicht signieren ({0})")                                  \
  X(SignerNotFound, 89, u"kein Zertifikat zu '{0}' gefunden")                                                 \
  X(ViewSigner, 90, u"signiert von")                                                                          \
  X(ViewDigest, 91, u"SHA-256")                                                                                \
  X(ReadFailed, 92, u"\n   -> Lesen fehlgeschlagen (0x%x)")                                                   \
  X(DetailNotRead, 93, u"\n   -> Länge: %I64i -> Prüfsumme: nicht gelesen\n")

// Each enumerator's value is its row number, so casting a Message to size_t indexes the tables
// built from this same list.
enum class Message : int32_t {
// Expands a row to "name = number," and is undefined right after, so other files can define their
// own X for the list.
#define QUILLET_MESSAGE_ENUMERATOR(name, number, text) name = number,
  QUILLET_MESSAGES(QUILLET_MESSAGE_ENUMERATOR)
#undef QUILLET_MESSAGE_ENUMERATOR
};

// The text of p_id, NUL-terminated, in static storage.
const char16_t* MessageText(Message p_id);
// Its length in UTF-16 units.
uint32_t MessageLength(Message p_id);
// True when p_lNumber is the number of a message.
bool IsMessage(int32_t p_lNumber);

}  // namespace Quillet
