/* A native library as games ship them for the "callnative" tag: each function takes one NUL-terminated byte
   string and returns a new one (or null), and "Delete" takes a returned string back. */
#include <stdlib.h>
#include <string.h>

/* The text in reverse order, byte by byte. */
const char *Reverse(const char *text)
{
    size_t length = strlen(text);
    char *result = malloc(length + 1);
    if (!result)
        return 0;
    for (size_t i = 0; i < length; ++i)
        result[i] = text[length - 1 - i];
    result[length] = 0;
    return result;
}

const char *Nothing(const char *text)
{
    (void)text;
    return 0;
}

void Delete(const char *text)
{
    free((void *)text);
}
