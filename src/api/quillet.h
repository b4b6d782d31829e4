/* The C ABI of libquillet: what the PowerShell module calls.
 *
 * Strings cross as UTF-16 pointer + length (quillet_char is one UTF-16 code unit,
 * C# char). Nothing crosses that the caller must free, except a snapshot handle,
 * which only quillet_snapshot_free releases. Every function catches every C++ exception
 * and returns a status. Callbacks return 0 to go on and non-zero to stop; after a
 * stop the engine unwinds at once, releases what it built and returns
 * QUILLET_STOPPED. All callbacks are made on the calling thread. */
#ifndef QUILLET_API_H
#define QUILLET_API_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QUILLET_API __declspec(dllexport)
#else
#define QUILLET_API __attribute__((visibility("default")))
#endif

typedef uint16_t quillet_char;
typedef struct quillet_snapshot quillet_snapshot;

enum quillet_status {
  QUILLET_OK = 0,
  QUILLET_STOPPED = 1,           /* a callback asked to stop */
  QUILLET_FAILED = -1,           /* reported through error; no object was made */
  QUILLET_INVALID_ARGUMENT = -2, /* a null pointer, a negative length, a NUL inside a path or an unknown kind */
  QUILLET_OUT_OF_MEMORY = -3,    /* reported through error as well */
  QUILLET_INTERNAL_ERROR = -4
};

/* What an error line is about (the error callback's kind). */
enum quillet_error_kind {
  QUILLET_ERROR_OTHER = 0,
  QUILLET_ERROR_PATH_NOT_FOUND = 1,     /* a path given to Calculate-Checksum does not exist */
  QUILLET_ERROR_SCAN_FAILED = 2,        /* a directory level could not be enumerated */
  QUILLET_ERROR_CHECKSUM_FAILED = 3,    /* a file could not be read to its recorded size */
  QUILLET_ERROR_LOAD_FAILED = 4,        /* a checksum file could not be opened or read */
  QUILLET_ERROR_STORE_FAILED = 5,       /* a checksum file could not be created or written */
  QUILLET_ERROR_CHECKSUM_INCOMPLETE = 6, /* a record of kind c or m lacks its checksum words */
  QUILLET_ERROR_OUT_OF_MEMORY = 7,
  QUILLET_ERROR_INVALID_PATTERN = 8     /* an exclude pattern of Calculate-Checksum is not valid; the target is the pattern */
};

/* What a snapshot recorded of its entries beyond attributes, times and size. */
enum quillet_metadata {
  QUILLET_METADATA_POSIX = 0x1,     /* mode, uid, gid */
  QUILLET_METADATA_IDENTITY = 0x2,  /* inode, device, link count, change time */
  QUILLET_METADATA_SECURITY = 0x4,  /* security digest (QUILLET_SCAN_SECURITY): on Linux the SHA-256 of the
                                       entry's extended attributes, on Windows of its DACL */
  QUILLET_METADATA_SIDS = 0x8,      /* owner and group as SID text (Windows, QUILLET_SCAN_SECURITY) */
  QUILLET_METADATA_NOT_READ = 0x10  /* the file could not be read: it has no checksum */
};

/* One flattened entry: a ChecksumItem. checksum_length is -1 when Checksum is absent. */
typedef struct quillet_item {
  const quillet_char* path;
  int32_t path_length;
  quillet_char checksum_kind; /* 0 for a directory, else 'c', 'm', 'd', 'n' or 's' */
  uint64_t size;
  uint64_t time_created;
  uint64_t time_modified;
  const uint32_t* checksum;
  int32_t checksum_length;
  /* What the scan recorded beyond those: metadata holds the QUILLET_METADATA_* bits of
   * the fields below that hold values (the others are 0). */
  uint32_t metadata;
  uint32_t mode;          /* st_mode: type, permission, set-id and sticky bits */
  uint32_t uid;
  uint32_t gid;
  uint64_t inode;
  uint64_t device;
  uint64_t link_count;
  uint64_t change_time;   /* FILETIME */
  const uint8_t* security; /* 32 bytes; NULL without QUILLET_METADATA_SECURITY */
  const quillet_char* owner_sid; /* length 0 without QUILLET_METADATA_SIDS */
  int32_t owner_sid_length;
  const quillet_char* group_sid;
  int32_t group_sid_length;
} quillet_item;

typedef struct quillet_callbacks {
  void* context;
  /* Required. One error line, shown unchanged, with what it is about: its kind
   * (quillet_error_kind), the number the line shows (a Win32 code or a status, 0 when
   * none) and the path it concerns (length 0 when none). */
  int32_t (*error)(void* context, const quillet_char* text, int32_t length, int32_t kind, uint32_t code,
                   const quillet_char* target, int32_t target_length);
  /* A progress record: source id, activity id, activity text, status text. */
  int32_t (*progress)(void* context, uint64_t source_id, int32_t activity_id,
                      const quillet_char* activity, int32_t activity_length,
                      const quillet_char* status, int32_t status_length);
  /* One string for the pipeline (Print-Data, Print-Items, Print-Differences). */
  int32_t (*output_string)(void* context, const quillet_char* text, int32_t length);
  /* One record of Get-Items; the pointers are valid during the call only. */
  int32_t (*output_item)(void* context, const quillet_item* item);
  /* Polled between entries and chunks: non-zero when the user stopped the pipeline. */
  int32_t (*stop_requested)(void* context);
} quillet_callbacks;

/* What quillet_snapshot_info tells of a snapshot. */
typedef struct quillet_snapshot_summary {
  quillet_char kind;    /* the checksum kind, as stored */
  int32_t root_count;
  uint64_t entry_count; /* entries of all levels of all roots */
  uint32_t metadata;    /* the QUILLET_METADATA_* bits the snapshot's entries carry */
} quillet_snapshot_summary;

/* What a record of quillet_compare_data says changed: on '*' the compared
 * properties that differ; QUILLET_CHANGE_KIND on the '-' and '+' records of a name
 * whose entry turned from a file into a directory or back; 0 on every other record.
 * Mode, owner, group and security are compared only where both entries carry them;
 * inode (with the device), link count and change time only with
 * QUILLET_COMPARE_IDENTITY. A directory gets a '*' record when those differ.
 * A file present in both whose content could not be compared, since either snapshot
 * holds it as not read (QUILLET_METADATA_NOT_READ), always gets a '*' record with
 * QUILLET_CHANGE_NOT_COMPARED, beside the other bits that differ; it is never paired
 * as a move. */
enum quillet_change {
  QUILLET_CHANGE_SIZE = 0x1,
  QUILLET_CHANGE_CHECKSUM = 0x2,
  QUILLET_CHANGE_CREATION_TIME = 0x4,
  QUILLET_CHANGE_LAST_WRITE_TIME = 0x8,
  QUILLET_CHANGE_KIND = 0x10,
  QUILLET_CHANGE_MODE = 0x20,
  QUILLET_CHANGE_OWNER = 0x40,
  QUILLET_CHANGE_GROUP = 0x80,
  QUILLET_CHANGE_SECURITY = 0x100,
  QUILLET_CHANGE_INODE = 0x200,
  QUILLET_CHANGE_LINK_COUNT = 0x400,
  QUILLET_CHANGE_CHANGE_TIME = 0x800,
  QUILLET_CHANGE_NOT_COMPARED = 0x1000
};

/* One record of Compare-Data with what changed. */
typedef struct quillet_difference {
  const quillet_char* path;
  int32_t path_length;
  quillet_char type; /* '+', '-' or '*' */
  uint32_t changes;  /* QUILLET_CHANGE_* bits */
  /* The file the record is about as each snapshot holds it: its size and, by that
   * snapshot's kind, its checksum words or its times, and its metadata, as
   * quillet_get_items gives them (path empty). first is set on '-' and '*' records,
   * second on '+' and '*' records; NULL for a directory on a '-' or '+' record and for
   * a snapshot the record has no entry in. A directory's '*' record carries both,
   * checksum_kind 0. */
  const quillet_item* first;
  const quillet_item* second;
} quillet_difference;

/* The outputs of quillet_compare_data; they get the context of the callbacks. */
typedef struct quillet_difference_callbacks {
  /* One record; the path is valid during the call only. */
  int32_t (*difference)(void* context, const quillet_difference* difference);
  /* After the last record: the file of record `from` ('-') was moved to record `to`
   * ('+'). Records count from 0 in the order written. */
  int32_t (*moved)(void* context, int64_t from, int64_t to);
} quillet_difference_callbacks;

/* An empty snapshot of the given kind, without roots; NULL when out of memory. */
QUILLET_API quillet_snapshot* quillet_snapshot_create(quillet_char kind);
/* Releases the whole snapshot; NULL is accepted. */
QUILLET_API void quillet_snapshot_free(quillet_snapshot* snapshot);
/* Bytes of native memory the snapshot holds. */
QUILLET_API uint64_t quillet_snapshot_memory(const quillet_snapshot* snapshot);

/* The snapshot's kind and sizes; QUILLET_INVALID_ARGUMENT for a NULL pointer. */
QUILLET_API int32_t quillet_snapshot_info(const quillet_snapshot* snapshot, quillet_snapshot_summary* summary);
/* The path of root index (0 to root_count - 1): a pointer into the snapshot, valid
 * while it lives. */
QUILLET_API int32_t quillet_snapshot_root(const quillet_snapshot* snapshot, int32_t index, const quillet_char** path,
                                          int32_t* length);

/* Further options of quillet_calculate_checksum; NULL for the defaults. size is
 * sizeof(quillet_scan_options) as the caller knows it; fields past it take their
 * defaults, so later additions keep older callers working. */
typedef struct quillet_scan_options {
  int32_t size;
  /* Threads that read and hash files ahead of the walk: 0 for one per processor the
   * process may use, 1 for none. Results, records and callbacks are the same for every
   * value; callbacks are still made on the calling thread only. */
  int32_t throttle_limit;
  /* An earlier snapshot (NULL for none): a file with the same root path at the same
   * root position, the same path relative to the root, the same size, last write time
   * and creation time, and, where both snapshots recorded them, the same change time,
   * inode and device, takes its checksum from there and is not read; it is used only
   * when its kind is the scan's kind. */
  const quillet_snapshot* reference;
  /* exclude_count wildcard patterns (pwsh's rules, case-insensitive) of entries to
   * leave out, matched against an entry's name, or against its path relative to the
   * root when the pattern holds a separator; an excluded directory is not descended
   * into, and the roots themselves are never left out. A pattern that is not valid is
   * reported through error and nothing is scanned (QUILLET_FAILED). */
  const quillet_char* const* excludes;
  const int32_t* exclude_lengths;
  int32_t exclude_count;
  uint32_t flags; /* QUILLET_SCAN_* */
} quillet_scan_options;

/* QUILLET_SCAN_SECURITY (-Security) records each entry's security digest: on Linux the
 * SHA-256 of every extended attribute the process can read (ACLs, capabilities,
 * SELinux labels, user attributes), on Windows its owner, group and DACL.
 * QUILLET_SCAN_SKIP_UNREADABLE: a root that does not exist, a folder that cannot be
 * listed and a file that cannot be read are each reported and left out, and the
 * snapshot of the rest is taken; a file that cannot be read stays in it without a
 * checksum, its metadata marked QUILLET_METADATA_NOT_READ.
 * QUILLET_SCAN_ONE_FILE_SYSTEM: the walk keeps to each root's file system: a directory
 * on another one (a mount point; on Windows a volume mount point, which is never
 * entered anyway) is recorded with nothing below it. */
#define QUILLET_SCAN_SECURITY 0x1u
#define QUILLET_SCAN_SKIP_UNREADABLE 0x2u
#define QUILLET_SCAN_ONE_FILE_SYSTEM 0x4u

/* Calculate-Checksum: resolves the paths against location (the host's current
 * file-system location), scans them and, on success, sets *result to a new snapshot.
 * kind is 'c', 'm', 'd', 'n' or 's'. options may be NULL for the defaults. */
QUILLET_API int32_t quillet_calculate_checksum(const quillet_callbacks* callbacks,
                                               const quillet_char* location, int32_t location_length,
                                               const quillet_char* const* paths, const int32_t* path_lengths,
                                               int32_t path_count, quillet_char kind, int32_t hidden,
                                               int32_t system, const quillet_scan_options* options,
                                               quillet_snapshot** result);

/* Print-Data: one output_string per entry. */
QUILLET_API int32_t quillet_print_data(const quillet_callbacks* callbacks, const quillet_snapshot* snapshot);

/* Get-Items: one output_item per entry. */
QUILLET_API int32_t quillet_get_items(const quillet_callbacks* callbacks, const quillet_snapshot* snapshot);

/* Print-Items: the string of one record through output_string, or an error line
 * when a record of kind 'c', 'm' or 's' lacks its checksum words. */
QUILLET_API int32_t quillet_print_item(const quillet_callbacks* callbacks, const quillet_item* item);

/* Compare-Data: one difference per record through outputs (required), then, with
 * QUILLET_COMPARE_MOVES, one moved per pair of moved files (a '-' and a '+' file of
 * the same size and checksum, both snapshots of kind 'c', both of kind 'm' or both of
 * kind 's'). QUILLET_COMPARE_IDENTITY compares inode and device, link count and change
 * time too. */
#define QUILLET_COMPARE_MOVES 0x1u
#define QUILLET_COMPARE_IDENTITY 0x2u
QUILLET_API int32_t quillet_compare_data(const quillet_callbacks* callbacks,
                                         const quillet_difference_callbacks* outputs,
                                         const quillet_snapshot* first, const quillet_snapshot* second,
                                         uint32_t flags);

/* Print-Differences: the string of one record through output_string (nothing for an
 * unknown code). */
QUILLET_API int32_t quillet_print_difference(const quillet_callbacks* callbacks, const quillet_char* path,
                                             int32_t path_length, quillet_char type);

/* Store-Data: writes the snapshot to a new file, sealed with a trailer that Load-Data
 * checks. Flags: QUILLET_STORE_REPLACE (-Force) replaces an existing regular file in
 * one step (the complete new file is renamed over it; a link keeps pointing at the
 * replaced file); without it an existing file is never touched. QUILLET_STORE_NO_SEAL
 * (-NoSeal) writes the file without the trailer, as earlier versions did. */
#define QUILLET_STORE_REPLACE 1u
#define QUILLET_STORE_NO_SEAL 2u
QUILLET_API int32_t quillet_store_data(const quillet_callbacks* callbacks, const quillet_snapshot* snapshot,
                                       const quillet_char* location, int32_t location_length,
                                       const quillet_char* path, int32_t path_length, uint32_t flags);

/* Signed checksum files. The engine frames a signature and hashes the file with
 * SHA-256; the caller signs and checks signatures with the system's cryptography.
 * A signature signs a message of QUILLET_SIGNED_MESSAGE_BYTES bytes that holds the
 * SHA-256 of every byte of the file before the signature section, the signing time,
 * the algorithm and the SHA-256 of the certificate. */
#define QUILLET_SIGNATURE_RSA_PKCS1_SHA256 1u /* RSA, PKCS#1 v1.5 padding, SHA-256 */
#define QUILLET_SIGNATURE_RSA_PSS_SHA256 2u   /* RSA, PSS padding with a salt of 32 bytes, SHA-256 */
#define QUILLET_SIGNATURE_ECDSA_SHA256 3u     /* ECDSA, SHA-256, the signature as r and s (IEEE P1363) */
#define QUILLET_SIGNED_MESSAGE_BYTES 88
#define QUILLET_MAX_SIGNATURE_BYTES 4096
#define QUILLET_DIGEST_BYTES 32

/* Further options of quillet_store_data_with_options; size is
 * sizeof(quillet_store_options) as the caller knows it, fields past it take their
 * defaults (no signature). */
typedef struct quillet_store_options {
  int32_t size;
  /* Signs the file when set: certificate (DER, the signer's X.509 certificate, stored
   * in the file), algorithm (QUILLET_SIGNATURE_*) and signed_at (FILETIME, UTC) go into
   * the signature section; sign is called once, on the calling thread with the
   * callbacks' context, with the message to sign, and writes at most capacity bytes of
   * signature to signature and their number to *length. It returns 0, or non-zero when
   * it could not sign: nothing is then written and the store returns QUILLET_FAILED
   * without an error line of its own (the caller reports why). */
  const uint8_t* certificate;
  int32_t certificate_length;
  uint32_t algorithm;
  uint64_t signed_at;
  int32_t (*sign)(void* context, const uint8_t* message, int32_t message_length, uint8_t* signature,
                  int32_t capacity, int32_t* length);
} quillet_store_options;

/* Store-Data with options: quillet_store_data with options (NULL: exactly
 * quillet_store_data). A signature needs a sealed file: QUILLET_STORE_NO_SEAL with a
 * signer, an unknown algorithm or an empty certificate is QUILLET_INVALID_ARGUMENT. */
QUILLET_API int32_t quillet_store_data_with_options(const quillet_callbacks* callbacks,
                                                    const quillet_snapshot* snapshot, const quillet_char* location,
                                                    int32_t location_length, const quillet_char* path,
                                                    int32_t path_length, uint32_t flags,
                                                    const quillet_store_options* options);

/* Load-Data: reads a checksum file into a new snapshot. A signed file is read like any
 * other, its signature section checked for form only: quillet_snapshot_origin gives
 * the caller what to check it with. */
QUILLET_API int32_t quillet_load_data(const quillet_callbacks* callbacks, const quillet_char* location,
                                      int32_t location_length, const quillet_char* path, int32_t path_length,
                                      quillet_snapshot** result);

/* The snapshot as the bytes of its checksum file, the very bytes Store-Data writes
 * (sealed), made in memory so that a snapshot can travel to another process. A snapshot
 * loaded from a signed file keeps its signature section in them where they reproduce
 * the bytes it covers, so it can be checked again where they arrive. With buffer NULL,
 * only sets *size to their number; else writes them into buffer and sets *size, or
 * returns QUILLET_INVALID_ARGUMENT without a byte written when capacity is smaller
 * than that number. */
QUILLET_API int32_t quillet_snapshot_to_bytes(const quillet_snapshot* snapshot, uint8_t* buffer, uint64_t capacity,
                                              uint64_t* size);

/* Load-Data of the bytes of a checksum file in memory: the same reader with all its
 * checks. Bytes that are short or malformed get Load-Data's error line about reading
 * the file (error kind QUILLET_ERROR_LOAD_FAILED, no path) and QUILLET_FAILED. */
QUILLET_API int32_t quillet_snapshot_from_bytes(const quillet_callbacks* callbacks, const uint8_t* bytes,
                                                uint64_t length, quillet_snapshot** result);

/* Where a snapshot came from, as quillet_snapshot_origin tells it. The pointers point
 * into the snapshot and are valid while it lives. */
typedef struct quillet_file_origin {
  int32_t size;      /* sizeof(quillet_file_origin) as the caller knows it */
  int32_t loaded;    /* 1: read from a checksum file or its bytes; 0: a scan */
  int32_t sealed;    /* 1: the file had its seal */
  int32_t is_signed; /* 1: the file held a signature section; the fields below describe it */
  uint32_t algorithm; /* QUILLET_SIGNATURE_* */
  uint64_t signed_at; /* FILETIME, UTC */
  const uint8_t* certificate; /* the signer's certificate, DER */
  int32_t certificate_length;
  const uint8_t* signature;
  int32_t signature_length;
  const uint8_t* message; /* the signed message, made from the file's bytes as read */
  int32_t message_length;
} quillet_file_origin;

/* Tells where the snapshot came from. The engine does not check a signature: a caller
 * that loads signed files checks signature over message against the certificate's key
 * before it trusts the snapshot. QUILLET_INVALID_ARGUMENT for a NULL pointer or a size
 * below that of the fields up to is_signed. */
QUILLET_API int32_t quillet_snapshot_origin(const quillet_snapshot* snapshot, quillet_file_origin* origin);

/* The SHA-256 of the snapshot's checksum file into digest (QUILLET_DIGEST_BYTES): of
 * the file or bytes it was read from; for a scan, of the bytes quillet_store_data
 * would write (sealed, unsigned), made on asking. */
QUILLET_API int32_t quillet_snapshot_digest(const quillet_snapshot* snapshot, uint8_t* digest);

/* The product's text number id (foundation/Messages.h): *text points to it in static
 * storage, *length is its length in UTF-16 units. A text the module formats carries
 * {0}-style placeholders. QUILLET_INVALID_ARGUMENT for an unknown number or a NULL
 * pointer. */
QUILLET_API int32_t quillet_message_text(int32_t id, const quillet_char** text, int32_t* length);

#ifdef __cplusplus
}
#endif

#endif /* QUILLET_API_H */
