#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>
#include <QStringList>

namespace platform {

// What the client writes with the user's texts (settings with the transcript
// history and the unsent texts, recordings, pending voice items, drafts,
// caches) is the user's alone: folders 0700, files 0600. Every writer of such
// files goes through these.
inline constexpr QFileDevice::Permissions kPrivateFolderRights =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
inline constexpr QFileDevice::Permissions kPrivateFileRights = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The owner, group and other rights of `permissions`, without Qt's "user"
// bits (those of the running process, which mirror the owner's here).
QFileDevice::Permissions unixRights(QFileDevice::Permissions permissions);

// Makes the folder with its missing parents, each made 0700 from the start,
// and sets an existing one to 0700. False when it cannot be had so (a link,
// not a folder, not the user's).
bool makePrivateFolder(const QString &path);

// Sets an existing file to 0600, or makes it empty with those rights: a
// writer that replaces the file and keeps its rights (QSettings) then writes
// a private file too. False when it cannot be had so.
bool makePrivateFile(const QString &path);

// Writes the whole file atomically (through a temporary file beside it),
// 0600 from its first byte; its folder must exist. The reason in `error`
// on failure.
bool writePrivateFile(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// The folder and all in it made the user's alone: folders 0700, files 0600.
// Links are neither followed nor changed. For folders that earlier versions
// filled with files others could read.
void tightenPrivateTree(const QString &path);

// The application's own folders (by its organisation and name): the
// configuration with the settings file, the data (recordings, the voice
// queue) and the cache.
QStringList applicationFolders();

// Tightens the application's folders and everything in them; the program
// calls it at start, before anything is read or written there.
void makeApplicationFilesPrivate();

} // namespace platform
