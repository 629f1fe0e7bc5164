# Run by `calibre-debug -e build_cover_library.py <folder> <count> <covers>`:
# a calibre library of count small text books, each with one of the JPEG
# covers of the covers folder, added in batches through calibre's own
# database interface.
import os
import sys
import tempfile

from calibre.ebooks.metadata.book.base import Metadata
from calibre.library import db as open_library


def main():
    folder, count, covers = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    os.makedirs(folder, exist_ok=True)
    library = open_library(folder).new_api
    scratch = tempfile.mkdtemp()
    path = os.path.join(scratch, 'book.txt')
    with open(path, 'w', encoding='utf-8') as f:
        f.write("Livre de banc d'essai\n")
    images = []
    for name in sorted(os.listdir(covers)):
        with open(os.path.join(covers, name), 'rb') as f:
            images.append(f.read())
    done = 0
    while done < count:
        batch = []
        for number in range(done, min(count, done + 250)):
            mi = Metadata('Livre %04d' % number, ['Auteur %d' % (number % 97)])
            mi.tags = ['tag%d' % (number % 11)]
            batch.append((mi, {'txt': path}))
        ids, _ = library.add_books(batch)
        library.set_cover({book_id: images[(done + i) % len(images)] for i, book_id in enumerate(ids)})
        done += len(batch)
    library.close()


main()
