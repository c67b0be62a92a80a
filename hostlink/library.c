/* The plug-in interface library's own definitions. Every other name comes
   from the generated fallbacks, which run only when the program lacks the
   name: the program's export is found first and the call reaches it. */
#include <stdint.h>
#include <stdio.h>

/* The platform layer's message box (platform/win/user.h, C linkage). */
int MessageBoxA(void* owner, const char* text, const char* caption, unsigned type);

void hostlinkMissing(const char* name);
void hostlinkMissing(const char* name) { fprintf(stderr, "[Hostlink] %s is not in this program\n", name); }

void xtest2(void);
void xtest2(void) { MessageBoxA(0, "Test", 0, 0 /* MB_OK */); }

/* The shaded display's callbacks exist only in the Custom edition; in the
   other a plug-in that sets one is told once and gets no previous callback. */
static void* missingOnce(const char* name, int* told) {
  if (!*told) hostlinkMissing(name);
  *told = 1;
  return 0;
}

void* SetGobjectOpenGLCallback(void* callback);
void* SetGobjectOpenGLCallback(void* callback) {
  static int told;
  (void)callback;
  return missingOnce("SetGobjectOpenGLCallback", &told);
}

void* SetInitializeOpenGLCallback(void* callback);
void* SetInitializeOpenGLCallback(void* callback) {
  static int told;
  (void)callback;
  return missingOnce("SetInitializeOpenGLCallback", &told);
}

void* SetInitializeOpenGLLightCallback(void* callback);
void* SetInitializeOpenGLLightCallback(void* callback) {
  static int told;
  (void)callback;
  return missingOnce("SetInitializeOpenGLLightCallback", &told);
}

/* No code page of ours has double-byte lead bytes. */
int32_t IsJISMSByte(int32_t byte);
int32_t IsJISMSByte(int32_t byte) {
  (void)byte;
  return 0;
}
