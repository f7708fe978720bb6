/* library_lookups: opens an index once through libgloss and looks up every
 * word of a file in it, writing each topic's text as glosspeek would:
 * what bench/run puts beside one glosspeek process a word.
 *
 *   library_lookups INDEX WORDS_FILE */
#include <gloss.h>
#include <stdio.h>
#include <string.h>

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: library_lookups index words-file\n");
    return 2;
  }
  FILE *words = fopen(argv[2], "r");
  if (words == NULL) {
    perror(argv[2]);
    return 1;
  }
  gloss *g;
  const char *indexes[] = {argv[1]};
  if (gloss_open(indexes, 1, NULL, 0, &g) != GLOSS_OK) {
    fprintf(stderr, "library_lookups: %s\n", gloss_message(NULL));
    return 1;
  }
  char word[256];
  long found = 0;
  int status = 0;
  /* The words file holds them separated by blanks, as bench/run reads it. */
  while (status == 0 && fscanf(words, "%255s", word) == 1) {
    gloss_iter *it;
    gloss_topic topic;
    if (gloss_lookup(g, word, 0, &it) != GLOSS_OK) continue;
    while ((status = gloss_next(it, &topic)) == GLOSS_OK) {
      fwrite(topic.text, 1, topic.length, stdout);
      ++found;
    }
    status = status < 0 ? 1 : 0;
    gloss_iter_free(it);
  }
  gloss_close(g);
  fclose(words);
  if (found == 0) status = 1;
  return status;
}
