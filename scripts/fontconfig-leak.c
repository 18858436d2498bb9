/* The leak that scripts/lsan.supp tells LeakSanitizer to ignore, shown without Korvel:
 * fontconfig's own initialisation (FcInit loading the configuration files) leaves 288
 * bytes that LeakSanitizer reports as leaked at exit. FcFini releases them, so fontconfig
 * still holds them, in a form LeakSanitizer does not take for a pointer. Korvel never
 * calls FcFini: it must not run while another part of the process (Qt, cairo) may still
 * use fontconfig.
 *
 *   gcc -g -fsanitize=address scripts/fontconfig-leak.c $(pkg-config --cflags --libs fontconfig)
 *   ./a.out                       # "Direct leak of 256 byte(s)", "Indirect leak of 32 byte(s)"
 *   ./a.out fini                  # no leak
 *   LSAN_OPTIONS=suppressions=scripts/lsan.supp ./a.out    # no leak: the suppression matches
 *   ASAN_OPTIONS=fast_unwind_on_malloc=0 ./a.out  # the whole stack: FcInit, FcInitLoadConfigAndFonts,
 *                                                 # the parser of the configuration files
 */
#include <fontconfig/fontconfig.h>
#include <string.h>

int main(int argc, char** argv) {
  if (!FcInit()) return 1;
  if (argc > 1 && strcmp(argv[1], "fini") == 0) FcFini();
  return 0;
}
