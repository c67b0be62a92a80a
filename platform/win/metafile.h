// Windows metafiles of the GDI stand-in: recording DCs, bytes <-> handle,
// copying and playing. Our own declarations; the numeric values are the
// documented Windows ones.
#pragma once

#include "platform/win/types.h"

// A metafile picture as the clipboard carries it (CF_METAFILEPICT).
struct METAFILEPICT {
  LONG mm = 0;
  LONG xExt = 0;
  LONG yExt = 0;
  HMETAFILE hMF;
};

// A null path records in memory; a path is written when the recording closes.
PLATFORM_API HDC CreateMetaFileA(LPCSTR path);
PLATFORM_API HMETAFILE CloseMetaFile(HDC hdc);
// The metafile's bytes (header and records); with a null buffer, their count.
PLATFORM_API UINT GetMetaFileBitsEx(HMETAFILE hmf, UINT size, LPVOID out);
// A metafile from its bytes; NULL unless the header and every record check out.
PLATFORM_API HMETAFILE SetMetaFileBitsEx(UINT size, const BYTE* bytes);
PLATFORM_API HMETAFILE CopyMetaFileA(HMETAFILE hmf, LPCSTR path);
PLATFORM_API BOOL DeleteMetaFile(HMETAFILE hmf);
PLATFORM_API BOOL PlayMetaFile(HDC hdc, HMETAFILE hmf);
