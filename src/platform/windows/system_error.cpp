/*
 * Turns Windows error codes into errno values through one switch, grouped by what the user would
 * do about them. It also picks out the codes a file gives while another program briefly holds it,
 * which callers test on the raw code rather than on the errno.
 */
#include "platform/windows/system_error.h"

#include <cerrno>

namespace embedgen {

namespace {

// Codes that MinGW's headers give only for later versions of Windows than
// the build names.
constexpr DWORD elevationRequired = 740;
// These are the system's values for ERROR_ELEVATION_REQUIRED and ERROR_DISK_QUOTA_EXCEEDED, given
// under other names so that they never clash with a header that does declare them.
constexpr DWORD diskQuotaExceeded = 1295;

}  // namespace

// Grouped by what the user reads. A file that another program holds open
// (an editor, a virus scanner, the indexer) is busy, not forbidden: waiting
// or closing that program mends it, where a change of permissions would not.
int errnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_EXISTS:
    // Creating a file that exists and creating a folder that exists report with different codes;
    // both mean the entry is already there.
    case ERROR_ALREADY_EXISTS: return EEXIST;

    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_INVALID_DRIVE:
    // A malformed name, a bad drive letter or a network share that cannot be reached reads as
    // missing: nothing lies at the path as given.
    case ERROR_SWAPERROR: return ENOENT;

    case ERROR_ACCESS_DENIED:
    case ERROR_ACCOUNT_DISABLED:
    case ERROR_ACCOUNT_RESTRICTION:
    case ERROR_CANNOT_MAKE:
    case ERROR_CURRENT_DIRECTORY:
    case ERROR_INVALID_ACCESS:
    case ERROR_INVALID_LOGON_HOURS:
    case ERROR_INVALID_WORKSTATION:
    case ERROR_LOGON_FAILURE:
    case ERROR_NETWORK_ACCESS_DENIED:
    case ERROR_NO_SUCH_PRIVILEGE:
    case ERROR_PASSWORD_EXPIRED:
    case ERROR_PRIVILEGE_NOT_HELD:
    case elevationRequired:
    // A file whose deletion is pending refuses every new open until its last handle closes, so it
    // reads as forbidden rather than missing.
    case ERROR_DELETE_PENDING: return EACCES;

    case ERROR_INVALID_PASSWORD: return EPERM;

    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_USER_MAPPED_FILE:
    case ERROR_ALREADY_ASSIGNED:
    case ERROR_BUSY:
    case ERROR_BUSY_DRIVE:
    case ERROR_DEVICE_IN_USE:
    case ERROR_DRIVE_LOCKED:
    case ERROR_LOCKED:
    case ERROR_OPEN_FILES:
    case ERROR_PATH_BUSY:
    case ERROR_PIPE_BUSY: return EBUSY;

    case ERROR_FILENAME_EXCED_RANGE:
    // ERROR_BUFFER_OVERFLOW is the system's code for a file name that is too long, not a memory
    // fault.
    case ERROR_BUFFER_OVERFLOW: return ENAMETOOLONG;

    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_INSUFFICIENT_BUFFER:
    case ERROR_STACK_OVERFLOW:
    case ERROR_NOT_ENOUGH_QUOTA:
    // ERROR_INSUFFICIENT_BUFFER lands among the memory faults. A caller that grows its buffer on
    // this code must test the Windows code itself, because the errno no longer tells it apart from
    // running out of memory.
    case ERROR_COMMITMENT_LIMIT: return ENOMEM;

    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case diskQuotaExceeded: return ENOSPC;

    case ERROR_WRITE_PROTECT: return EROFS;

    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;

    case ERROR_TOO_MANY_OPEN_FILES:
    case ERROR_TOO_MANY_MODULES: return EMFILE;
    case ERROR_SHARING_BUFFER_EXCEEDED: return ENFILE;

    case ERROR_NOT_READY:
    case ERROR_BAD_DEVICE:
    case ERROR_BAD_UNIT:
    case ERROR_DEV_NOT_EXIST:
    case ERROR_FILE_INVALID:
    case ERROR_UNRECOGNIZED_VOLUME:
    case ERROR_REM_NOT_LIST:
    case ERROR_NETNAME_DELETED:
    case ERROR_UNEXP_NET_ERR: return ENODEV;

    case ERROR_UNRECOGNIZED_MEDIA:
    case ERROR_BAD_DRIVER_LEVEL: return ENXIO;

    case ERROR_BROKEN_PIPE:
    case ERROR_BAD_PIPE:
    case ERROR_NO_DATA:
    case ERROR_MORE_DATA:
    case ERROR_PIPE_CONNECTED:
    case ERROR_PIPE_LISTENING:
    // ERROR_MORE_DATA and a pipe's connection states also become EPIPE, so any trouble on a pipe
    // reads as a broken one.
    case ERROR_PIPE_NOT_CONNECTED: return EPIPE;

    case ERROR_NEGATIVE_SEEK:
    case ERROR_SEEK_ON_DEVICE: return ESPIPE;

    case ERROR_INVALID_HANDLE: return EBADF;

    case ERROR_INVALID_ADDRESS:
    case ERROR_INVALID_BLOCK:
    case ERROR_NOACCESS: return EFAULT;

    case ERROR_OPERATION_ABORTED:
    // An aborted or unfinished operation reads as interrupted, not as a fault of the device.
    case ERROR_IO_INCOMPLETE: return EINTR;

    case ERROR_NO_PROC_SLOTS:
    case ERROR_MAX_THRDS_REACHED: return EAGAIN;

    case ERROR_CALL_NOT_IMPLEMENTED:
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED: return ENOSYS;

    case ERROR_ARITHMETIC_OVERFLOW: return ERANGE;
    case ERROR_META_EXPANSION_TOO_LONG: return E2BIG;
    case ERROR_WAIT_NO_CHILDREN: return ECHILD;

    case ERROR_BAD_EXE_FORMAT:
    case ERROR_BAD_FORMAT:
    case ERROR_EXE_MARKED_INVALID:
    case ERROR_INVALID_EXE_SIGNATURE: return ENOEXEC;

    case ERROR_CANT_RESOLVE_FILENAME: return ELOOP;

    case ERROR_NO_UNICODE_TRANSLATION: return EILSEQ;

    case ERROR_BAD_LENGTH:
    case ERROR_BAD_USERNAME:
    case ERROR_ENVVAR_NOT_FOUND:
    case ERROR_INVALID_DATA:
    case ERROR_INVALID_FLAGS:
    case ERROR_INVALID_OWNER:
    case ERROR_INVALID_PARAMETER:
    case ERROR_INVALID_PRIMARY_GROUP:
    case ERROR_INVALID_REPARSE_DATA:
    case ERROR_INVALID_SIGNAL_NUMBER:
    case ERROR_MAPPED_ALIGNMENT:
    case ERROR_NONE_MAPPED:
    case ERROR_NOT_A_REPARSE_POINT:
    case ERROR_REPARSE_ATTRIBUTE_CONFLICT:
    case ERROR_REPARSE_TAG_INVALID:
    // Malformed arguments, flags, reparse data and account names all become EINVAL.
    case ERROR_REPARSE_TAG_MISMATCH: return EINVAL;

    // A fault of the disk, the network or the driver: nothing the user can
    // change from here.
    case ERROR_BAD_COMMAND:
    case ERROR_CANTOPEN:
    case ERROR_CANTREAD:
    case ERROR_CANTWRITE:
    case ERROR_CRC:
    case ERROR_DISK_CHANGE:
    case ERROR_GEN_FAILURE:
    case ERROR_INVALID_TARGET_HANDLE:
    case ERROR_IO_DEVICE:
    case ERROR_NO_MORE_SEARCH_HANDLES:
    case ERROR_OPEN_FAILED:
    case ERROR_READ_FAULT:
    case ERROR_SEEK:
    case ERROR_SECTOR_NOT_FOUND:
    case ERROR_WRITE_FAULT:
    // The named faults return what default does: a code listed here and a code not listed anywhere
    // both end as EIO.
    default: return EIO;
  }
}

bool heldByAnotherProgram(DWORD error) {
  // errnoOf puts ERROR_ACCESS_DENIED under EACCES together with real permission faults, so only
  // the raw code tells a briefly held file apart from a forbidden one.
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

}  // namespace embedgen
