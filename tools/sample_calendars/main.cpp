// Usage: quorumdesk-sample-calendars RUN_FOLDER
// Prints the folder of sample calendars written into RUN_FOLDER, or nothing when the program is to
// use the user's own calendars (see sampleRootForRun). ./run.sh runs it before the program.

#include "tools/sample_calendars/sample_calendars.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: quorumdesk-sample-calendars RUN_FOLDER" << Qt::endl;
        return 2;
    }
    const Result<QString> root = sampleRootForRun(QString::fromLocal8Bit(argv[1]));
    if (!root) {
        QTextStream(stderr) << "quorumdesk-sample-calendars: " << root.error().text << Qt::endl;
        return 1;
    }
    if (!root->isEmpty())
        QTextStream(stdout) << *root << Qt::endl;
    return 0;
}
