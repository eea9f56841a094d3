// Hand-over of documents from a second launch to the running instance, through a socket in
// the user's private runtime folder.
#include "TDocumentOpener.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Each test gets its own runtime folder (QTemporaryDir makes it 0700).
class TOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid());
        m_previous = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(m_runtime.path()));
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_previous); }

    QTemporaryDir m_runtime;
    QByteArray m_previous;
};

} // namespace

TEST_F(TOpenerTest, TheSocketLivesInThePrivateRuntimeFolder)
{
    EXPECT_EQ(TDocumentOpener::runtimeFolder(), m_runtime.path());
    EXPECT_EQ(TDocumentOpener::socketPath(), m_runtime.filePath("mixwarden.socket"));
    TDocumentOpener running;
    ASSERT_EQ(running.claim({}), TDocumentOpener::TClaim::Primary);
    EXPECT_TRUE(QFileInfo::exists(TDocumentOpener::socketPath()));
}

TEST_F(TOpenerTest, NoRunningInstanceMeansNoHandOver)
{
    EXPECT_FALSE(TDocumentOpener::forwardToRunningInstance({"/tmp/a.MWD"}, 200));
}

TEST_F(TOpenerTest, SecondLaunchHandsItsPathsToTheRunningInstance)
{
    TDocumentOpener running;
    ASSERT_EQ(running.claim({}), TDocumentOpener::TClaim::Primary);
    QSignalSpy opened(&running, &TDocumentOpener::openDocumentWithPathname);

    ASSERT_TRUE(TDocumentOpener::forwardToRunningInstance({"/music/Live Set.MWD", "relative.mwd"}));
    QTRY_COMPARE(opened.size(), 2);
    EXPECT_EQ(opened[0][0].toString(), "/music/Live Set.MWD");
    EXPECT_EQ(opened[1][0].toString(), QDir::current().absoluteFilePath("relative.mwd"));
}

TEST_F(TOpenerTest, SecondLaunchWithoutPathsAsksToComeForward)
{
    TDocumentOpener running;
    ASSERT_EQ(running.claim({}), TDocumentOpener::TClaim::Primary);
    QSignalSpy activation(&running, &TDocumentOpener::activationRequested);
    QSignalSpy opened(&running, &TDocumentOpener::openDocumentWithPathname);
    ASSERT_TRUE(TDocumentOpener::forwardToRunningInstance({}));
    QTRY_COMPARE(activation.size(), 1);
    EXPECT_EQ(opened.size(), 0);
}

// Another user could create the old, predictable name in the shared temporary folder first
// and receive every document path; it is not used any more.
TEST_F(TOpenerTest, ASocketSquattedAtTheOldPlaceIsIgnored)
{
    const QString oldName = QStringLiteral("mixwarden-%1").arg(::getuid());
    QLocalServer squatter;
    QLocalServer::removeServer(oldName);
    ASSERT_TRUE(squatter.listen(oldName)) << squatter.errorString().toStdString();

    EXPECT_FALSE(TDocumentOpener::forwardToRunningInstance({"/private/Secret.MWD"}, 200));
    TDocumentOpener opener;
    EXPECT_EQ(opener.claim({"/private/Secret.MWD"}, 200), TDocumentOpener::TClaim::Primary);
    EXPECT_FALSE(squatter.waitForNewConnection(0));
}

// A socket file left by an instance that ended (nobody holds the lock) is replaced; a live
// instance keeps its socket and gets the documents of a later launch.
TEST_F(TOpenerTest, AStaleSocketIsReplacedALiveOneNever)
{
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(TDocumentOpener::socketPath());
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd); // the file stays behind, nobody listens
    }
    TDocumentOpener first;
    ASSERT_EQ(first.claim({}), TDocumentOpener::TClaim::Primary);
    QSignalSpy opened(&first, &TDocumentOpener::openDocumentWithPathname);

    TDocumentOpener second; // a launch while the first runs
    EXPECT_EQ(second.claim({"/a/Second.MWD"}), TDocumentOpener::TClaim::HandedOver);
    EXPECT_FALSE(second.isListening());
    QTRY_COMPARE(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), "/a/Second.MWD");
    EXPECT_TRUE(TDocumentOpener::forwardToRunningInstance({"/a/Third.MWD"}));
    QTRY_COMPARE(opened.size(), 2);
}

// Two launches at the same moment: one becomes the instance, the other hands its document
// over to it. Separate processes, several rounds.
TEST_F(TOpenerTest, TwoQuickLaunchesGiveOneInstance)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QTemporaryDir runtime;
        ASSERT_TRUE(runtime.isValid());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_RUNTIME_DIR", runtime.path());
        std::unique_ptr<QProcess> launches[2];
        const QString documents[2] = {"/songs/First.MWD", "/songs/Second.MWD"};
        for (int i = 0; i < 2; ++i) {
            launches[i] = std::make_unique<QProcess>();
            launches[i]->setProcessEnvironment(environment);
            launches[i]->setProcessChannelMode(QProcess::MergedChannels);
            launches[i]->start(QStringLiteral(MW_OPENER_LAUNCH), {documents[i]});
        }
        QString outputs[2];
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(launches[i]->waitForFinished(60000));
            outputs[i] = QString::fromUtf8(launches[i]->readAll());
        }
        const int primary = outputs[0].startsWith("primary") ? 0 : 1;
        const int other = 1 - primary;
        EXPECT_EQ(outputs[primary], QStringLiteral("primary\nreceived %1\n").arg(documents[other]));
        EXPECT_EQ(outputs[other], QStringLiteral("handed-over\n"));
        EXPECT_EQ(launches[primary]->exitCode(), 0);
    }
}

// A connection from another user is closed unread (the folder is private, so this takes
// root to set up: the test opens the folder and connects as "nobody").
TEST_F(TOpenerTest, AnotherUsersConnectionIsRefused)
{
    if (::getuid() != 0)
        GTEST_SKIP() << "needs root to connect as another user";
    TDocumentOpener running;
    ASSERT_EQ(running.claim({}), TDocumentOpener::TClaim::Primary);
    QSignalSpy opened(&running, &TDocumentOpener::openDocumentWithPathname);
    QSignalSpy refused(&running, &TDocumentOpener::foreignConnectionRefused);
    const QByteArray path = QFile::encodeName(TDocumentOpener::socketPath());
    ASSERT_EQ(::chmod(QFile::encodeName(m_runtime.path()).constData(), 0711), 0);
    ASSERT_EQ(::chmod(path.constData(), 0777), 0);

    const pid_t child = ::fork();
    if (child == 0) {
        // Only async-signal-safe calls in the child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            ::_exit(3);
        const char message[] = "/etc/shadow\n";
        (void)!::write(fd, message, sizeof message - 1);
        ::close(fd);
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    QTRY_COMPARE(refused.size(), 1);
    EXPECT_EQ(opened.size(), 0);
}

TEST(DocumentOpener, CommandLineDocumentsAreTheNonOptionArguments)
{
    EXPECT_EQ(TDocumentOpener::documentArguments({"mixwarden", "--verbose", "a.MWD", "b.mwd"}),
              QStringList({"a.MWD", "b.mwd"}));
}

TEST(DocumentOpener, CommandLinePathsAreDeliveredAbsolute)
{
    TDocumentOpener opener;
    QSignalSpy opened(&opener, &TDocumentOpener::openDocumentWithPathname);
    opener.deliver({"x/Set.MWD"});
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(opened[0][0].toString(), QDir::current().absoluteFilePath("x/Set.MWD"));
}
