/* The volume message taken apart by the header's macros, for each kind of value a message can
 * carry. Compiled as C and as C++ and run; it exits 1 and names the case when one is wrong. */
#include "Ardune.h"

#include <stddef.h>
#include <stdio.h>

typedef size_t MessageWord; /* as wide as WPARAM, on every target */

struct Decoding {
    MessageWord wParam;
    unsigned int level;
    int muted;
};

int main(void) {
    static const struct Decoding cases[] = {
        {0x00000000u, 0u, 0}, {0x00000064u, 100u, 0}, {0x00010064u, 100u, 1},
        {0x00010000u, 0u, 1}, {0x00000023u, 35u, 0},  {0x00010023u, 35u, 1},
    };
    unsigned int i;
    int failures = 0;
    for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
        const unsigned int level = ARDUNE_LEVEL(cases[i].wParam);
        const int muted = ARDUNE_MUTED(cases[i].wParam);
        if (level != cases[i].level || muted != cases[i].muted) {
            printf("case %u: level %u muted %d, expected level %u muted %d\n", i, level, muted,
                   cases[i].level, cases[i].muted);
            ++failures;
        }
    }
    return failures == 0 ? 0 : 1;
}
