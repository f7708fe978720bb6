/* calc: a calculator REPL whose help comes from libgloss.
 *
 *   > 6 * 7
 *   42
 *   > help *
 *   ...the topic of "*"...
 *   > help sqr
 *   No help for sqr. Did you mean: sqrt?
 *
 * Its help is calc.idx, installed in ../share/gloss beside the program by
 * gloss_add_index() (or by hand, as gloss(5) lays it out). A word after
 * "help" is data: "*", "$(x)" and quotes are looked up as they are. */
#define _POSIX_C_SOURCE 200809L
#include <gloss.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static void show_help(const gloss *g, const char *word) {
  gloss_iter *it;
  gloss_topic topic;
  int status = gloss_lookup(g, word, 0, &it);
  if (status == GLOSS_OK) {
    while ((status = gloss_next(it, &topic)) == GLOSS_OK)
      fwrite(topic.text, 1, topic.length, stdout);
    if (status < 0) printf("calc: %s\n", gloss_message(g));
    gloss_iter_free(it);
    return;
  }
  if (status < 0) {
    printf("calc: %s (%s)\n", gloss_message(g), gloss_strerror(status));
    return;
  }
  printf("No help for %s.", word);
  if (gloss_suggest(g, word, 3, &it) == GLOSS_OK) {
    const char *separator = " Did you mean: ";
    while (gloss_next(it, &topic) == GLOSS_OK) {
      printf("%s%s", separator, topic.name);
      separator = ", ";
    }
    printf("?");
    gloss_iter_free(it);
  }
  printf("\n");
}

static void list_topics(const gloss *g) {
  gloss_iter *it;
  gloss_topic topic;
  if (gloss_names(g, "", &it) != GLOSS_OK) return;
  printf("Topics:");
  while (gloss_next(it, &topic) == GLOSS_OK) printf(" %s", topic.name);
  printf("\n");
  gloss_iter_free(it);
}

static void calculate(const char *line) {
  double a, b;
  char op[8];
  if (sscanf(line, "sqrt %lf", &a) == 1) {
    printf("%g\n", sqrt(a));
  } else if (sscanf(line, "%lf %7s %lf", &a, op, &b) == 3 && strlen(op) == 1 &&
             strchr("+-*/", op[0]) != NULL) {
    double r = op[0] == '+' ? a + b : op[0] == '-' ? a - b : op[0] == '*' ? a * b : a / b;
    printf("%g\n", r);
  } else {
    printf("?  (try: help)\n");
  }
}

int main(void) {
  gloss *g = NULL;
  /* The help is not needed to calculate: without it, help says why. */
  int opened = gloss_open_app("calc", NULL, 0, &g);
  char why[512];
  snprintf(why, sizeof why, "%s", opened == GLOSS_OK ? "" : gloss_message(NULL));

  const int prompt = isatty(STDIN_FILENO);
  char line[1024];
  for (;;) {
    if (prompt) {
      printf("> ");
      fflush(stdout);
    }
    if (fgets(line, sizeof line, stdin) == NULL) break;
    line[strcspn(line, "\n")] = '\0';
    if (strcmp(line, "quit") == 0) break;
    if (strncmp(line, "help", 4) == 0 && (line[4] == '\0' || line[4] == ' ')) {
      const char *word = line[4] == ' ' ? line + 5 : "";
      if (g == NULL)
        printf("calc: no help: %s\n", why);
      else if (*word == '\0')
        list_topics(g);
      else
        show_help(g, word);
      continue;
    }
    if (*line != '\0') calculate(line);
  }
  gloss_close(g);
  return 0;
}
