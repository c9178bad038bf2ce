// Saves ever newer versions of one draft until it is killed; prints each version once it is
// on disk. Used by tst_draftstore to kill a writer in the middle of its work.
#include "draftfixture.h"
#include "drafts/draftstore.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    veltrane::DraftStore store(QString::fromLocal8Bit(argv[1]));
    for (int n = 1;; ++n) {
        store.save(draftfixture::version(n));
        store.flush();
        std::printf("version %d\n", n);
        std::fflush(stdout);
    }
}
