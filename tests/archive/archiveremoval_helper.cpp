// A program that removes stored copies as Orvel does and is killed in the middle, for
// tst_archiveservice to look at what a kill leaves behind.
//
//   archiveremoval_helper STORE ARCHIVES_FOLDER clear|delete KILL_AFTER
//
// "clear" removes every stored copy as "Clear All Downloads" does, "delete" the first one as a
// delete does. The program kills itself (SIGKILL, which nothing can catch) right after it has
// removed its KILL_AFTER-th document of a copy (an ".html" file in the folder); it ends with
// status 0 when it removed fewer.

#include "archive/ArchiveService.h"
#include "platform/GroupStore.h"

#include <QCoreApplication>
#include <QFile>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace {

QByteArray documentsFolder;
int killAfter = 0;
int documentsRemoved = 0;

}

// Takes the place of the C library's unlink() in this program, which is how files are removed.
extern "C" int unlink(const char *path)
{
    static const auto removeFile = reinterpret_cast<int (*)(const char *)>(dlsym(RTLD_NEXT, "unlink"));
    const int result = removeFile(path);
    const QByteArray name(path);
    if (result == 0 && !documentsFolder.isEmpty() && name.startsWith(documentsFolder) && name.endsWith(".html")
        && ++documentsRemoved == killAfter)
        ::raise(SIGKILL);
    return result;
}

int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 5)
        return 2;
    ArchiveService service(std::make_shared<GroupStore>(arguments.at(1)), arguments.at(2));
    const QList<ArchiveLink> links = service.loadArchiveLinks();
    documentsFolder = QFile::encodeName(arguments.at(2)) + '/';
    killAfter = arguments.at(4).toInt();
    if (arguments.at(3) == QLatin1String("delete"))
        service.deleteArchive(links.value(0));
    else
        service.removeCopies(links);
    return 0;
}
