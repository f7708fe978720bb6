/* gloss.h: keyword help inside any program.
 *
 * A handle opens help indexes once (a list of them, the index path of
 * gloss(1), or one application's own); queries on it fill an iterator that
 * gloss_next() reads topic by topic. Every function that can fail returns
 * a status: GLOSS_OK, GLOSS_NOT_FOUND, or a negative error, with
 * gloss_message() saying what failed, the file named. The library never
 * prints, never ends the program and touches neither signals nor the
 * environment, which it only reads.
 *
 * Threads: a handle is only read after it is opened and may be shared by
 * any number of threads; an iterator belongs to the thread that uses it.
 * See gloss(3). */
#ifndef GLOSS_H
#define GLOSS_H

#include <stddef.h>

#if defined(GLOSS_BUILDING_LIBRARY) && defined(__GNUC__)
#define GLOSS_API __attribute__((visibility("default")))
#else
#define GLOSS_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define GLOSS_VERSION_MAJOR 1
#define GLOSS_VERSION_MINOR 0

/* Statuses. An error keeps errno as the failing call left it. */
enum {
  GLOSS_OK = 0,
  GLOSS_NOT_FOUND = 1, /* no topic, no index */
  GLOSS_EIO = -1,      /* a file could not be read; errno says why */
  GLOSS_EFORMAT = -2,  /* a damaged index or help file */
  GLOSS_ENOMEM = -3,   /* out of memory */
  GLOSS_EINVAL = -4    /* an argument the function does not take */
};

/* Flags of gloss_open() and gloss_open_app(). */
enum {
  GLOSS_INDEX_ONLY = 1, /* the indexes alone, for gloss_records() and gloss_files() */
  GLOSS_PIPES = 2       /* gloss_open(): an index named may be a pipe, read whole */
};

/* Flags of gloss_lookup(); GLOSS_LINES goes with gloss_search() too. */
enum {
  GLOSS_ICASE = 1, /* every name equal to the word but for ASCII case */
  GLOSS_ALL = 2,   /* the topic from every index that has it, not the first only */
  GLOSS_LINES = 4  /* each topic's line, which costs a read of its file up to it */
};

/* Flags of gloss_search() alone. */
enum {
  GLOSS_SUMMARY = 8,    /* the line of gloss -k for a topic's text, not the whole text */
  GLOSS_MARKS = 16,     /* with GLOSS_SUMMARY: the matches in it, for gloss_marks() */
  GLOSS_NAME_ORDER = 32 /* in name order alone, as gloss -k --sort=name */
};

typedef struct gloss gloss;
typedef struct gloss_iter gloss_iter;

/* A topic as gloss_next() gives it. The pointers stay valid until the next
 * call on the iterator that gave them. */
typedef struct gloss_topic {
  const char *name;
  const char *index;     /* the index it came from; NULL for a suggestion */
  const char *help_file; /* the help file it is written in; NULL for a suggestion */
  long line;             /* the line of its header there, with GLOSS_LINES; else 0 */
  const char *text;      /* what it shows, by the display rules; NULL when not read */
  size_t length;         /* of text, which may hold any byte */
} gloss_topic;

/* Opens count indexes, each of which must load; with count 0 the index
 * path of gloss(1) instead, whose bad indexes are skipped. For the path,
 * lang lists the reader's languages as LANGUAGE does ("de_AT:fr"); NULL
 * takes them from the environment. An index named that is no regular file
 * is refused, as a FIFO would block the open until a writer came, unless
 * flags has GLOSS_PIPES: it is then read whole, as a program reads a pipe
 * it is given (gloss -f /dev/stdin). With GLOSS_INDEX_ONLY the indexes are
 * read alone: no help file is looked for, and the handle serves
 * gloss_records() and gloss_files(), the other queries GLOSS_EINVAL. */
GLOSS_API int gloss_open(const char *const *indexes, size_t count, const char *lang, unsigned flags,
                         gloss **out);

/* Opens the help of one application: the files named app.idx on the index
 * path, those in ../share/gloss beside the running program first. */
GLOSS_API int gloss_open_app(const char *app, const char *lang, unsigned flags, gloss **out);

GLOSS_API void gloss_close(gloss *g);

/* The message of the last failure on g in this thread; with g NULL, of the
 * thread's last failure that had no handle to keep it (an open, a call
 * given a null handle or iterator). "" when there was none. Valid until
 * the next call in this thread. */
GLOSS_API const char *gloss_message(const gloss *g);

/* The topics named word (flags GLOSS_ICASE, GLOSS_ALL, GLOSS_LINES), with
 * their text. */
GLOSS_API int gloss_lookup(const gloss *g, const char *word, unsigned flags, gloss_iter **out);

/* Looks count words up at once, as gloss(1) does: out is an array of
 * count iterators, each giving the topics of its word as gloss_lookup()
 * does, or NULL for a word without any, also one whose topics the path
 * passes over (which a warning says). A help file changed since it was
 * indexed is read once for all the words, and said once. GLOSS_OK when
 * every word has a topic, GLOSS_NOT_FOUND when one has none, or an error
 * with every iterator NULL. */
GLOSS_API int gloss_lookup_words(const gloss *g, const char *const *words, size_t count,
                                 unsigned flags, gloss_iter **out);

/* At most max names to offer for a misspelt word, best first. */
GLOSS_API int gloss_suggest(const gloss *g, const char *word, size_t max, gloss_iter **out);

/* The topics whose text holds every one of count words, ASCII case
 * ignored, best first as gloss -k ranks them (GLOSS_NAME_ORDER: in name
 * order), with their text. With GLOSS_SUMMARY the text is instead the line
 * gloss -k shows after the name, the first of the topic's text that holds
 * a word, "..." where it is cut; "" for a topic without text. The topics
 * are then made in large batches on every CPU as gloss -k makes them, the
 * first at the call, the others in gloss_next(): a topic's text costs no
 * read of its own. flags: GLOSS_LINES, GLOSS_SUMMARY, GLOSS_MARKS,
 * GLOSS_NAME_ORDER. */
GLOSS_API int gloss_search(const gloss *g, const char *const *words, size_t count, unsigned flags,
                           gloss_iter **out);

/* Every name that begins with prefix ("" for all), in name order, once. */
GLOSS_API int gloss_names(const gloss *g, const char *prefix, gloss_iter **out);

/* The records of the indexes whose names begin with prefix ("" for all),
 * index by index, each in its own order, none merged or passed over: a
 * name two indexes hold comes twice, and one whose help file is missing
 * comes too. A topic gives its name, its index and its help file as the
 * index stores it, NULL when its file number names none. */
GLOSS_API int gloss_records(const gloss *g, const char *prefix, gloss_iter **out);

/* The help files the indexes name, index by index in file number order,
 * each path as the index stores it: topic.index and topic.help_file, the
 * name NULL. A slot that holds no path is GLOSS_EFORMAT from gloss_next. */
GLOSS_API int gloss_files(const gloss *g, gloss_iter **out);

/* The indexes of the handle in the order queries use them: topic.index
 * alone. */
GLOSS_API int gloss_indexes(const gloss *g, gloss_iter **out);

/* The next topic: GLOSS_OK, GLOSS_NOT_FOUND after the last, or an error. */
GLOSS_API int gloss_next(gloss_iter *it, gloss_topic *topic);

GLOSS_API void gloss_iter_free(gloss_iter *it);

/* The matches of the words in the text of the last topic that it gave, a
 * search's with GLOSS_SUMMARY | GLOSS_MARKS: their number, and in *places
 * that many pairs of a start in the text and a length, in text order. 0
 * (*places NULL) for any other iterator or topic. Valid as the topic is. */
GLOSS_API size_t gloss_marks(const gloss_iter *it, const size_t **places);

/* Receives a warning: what a call passes over and goes on without (an
 * index of the path that cannot be loaded, a help file an index names
 * that is missing, a help file changed since it was indexed), said as
 * gloss(1) says it. It must return. */
typedef void gloss_warning_fn(const char *message, void *data);

/* Hands the warnings of the calling thread's later calls to fn, with
 * data, as they arise; NULL, as at first, drops them. Each is given once:
 * an index's skip at the first query that meets it. */
GLOSS_API void gloss_on_warning(gloss_warning_fn *fn, void *data);

/* A text for a status. */
GLOSS_API const char *gloss_strerror(int status);

/* The version of the library, such as "1.0.0". */
GLOSS_API const char *gloss_version(void);

#ifdef __cplusplus
}
#endif

#endif
