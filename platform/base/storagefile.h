// StorageFile: a file of named byte streams grouped in nested sub-storages, kept in SQLite.
//
// One database per file; every stream is one row keyed by the path of its storage and its name,
// every sub-storage one row of its own, so a storage is the prefix of the paths below it. Each
// change is one transaction in WAL mode: a process killed at any moment leaves every stream
// either as it was or as it was written, never torn. New files are created with mode 0600.
//
// A file that exists but is not a storage of ours (another program's database, a damaged file,
// or garbage) is reported as kStorageNotAStorage and never touched: it is judged over a read-only
// connection, so not even its write-ahead log is merged into it. A file that cannot be reached
// (locked by another process beyond the wait, unreadable, in a folder where the lock files cannot
// be made) is an access or I/O error, never kStorageNotAStorage.
//
// On a full disk an existing storage still opens and only its changes are refused, answering
// kStorageDiskFull. When there is not even room for the log's shared index (the -shm file), it
// opens for reading only, with the index in memory, keeping the file to this process meanwhile.
//
// Operations answer 0 or an error code; an object whose Open failed answers its open error from
// every later operation.
//
//   auto file = std::make_shared<StorageFile>();
//   if (file->Open("/home/u/schedule.cal", kStorageOpenOrCreate) == 0) {
//       int error = 0;
//       auto data = file->OpenStorage("data", kStorageReadWrite, error);
//       data->WriteStream("5", bytes);
//   }
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/base/datastream.h"

// Open modes. Bit 0 reads, bit 1 writes; a mode with write access creates what is missing.
inline constexpr uint16_t kStorageOpenOrCreate = 0;  // read and write; a missing file is created
inline constexpr uint16_t kStorageRead = 1;
inline constexpr uint16_t kStorageWrite = 2;
inline constexpr uint16_t kStorageReadWrite = 3;

// Error codes.
inline constexpr int kStorageOk = 0;
inline constexpr int kStorageNotFound = 2;  // no such file, sub-storage or stream
inline constexpr int kStorageAccessDenied =
    5;  // the file cannot be opened, or a read-only storage was written
inline constexpr int kStorageNotOpen = 6;         // the object was never opened
inline constexpr int kStorageIoError = 29;        // the database refused the operation
inline constexpr int kStorageDiskFull = 112;      // no room for the change on the disk
inline constexpr int kStorageBatchFailed = 1235;  // the open batch was rolled back: nothing of it
                                                  // is kept, and its later changes are refused
inline constexpr int kStorageNotAStorage = 3861;  // the file exists but is not a storage

struct StorageEntry {
    std::string name;
    bool isStorage = false;
};

class StorageFile {
  public:
    StorageFile();
    ~StorageFile();
    StorageFile(const StorageFile&) = delete;
    StorageFile& operator=(const StorageFile&) = delete;

    // Opens the file at `path` as the root storage.
    int Open(const std::string& path, uint16_t mode);
    int Error() const { return error_; }
    bool IsWritable() const {
        return (mode_ & kStorageWrite) != 0 || mode_ == kStorageOpenOrCreate;
    }

    // The sub-storage `name` of this storage, created when missing and `mode` writes. On failure
    // `error` is set and the result is null.
    std::shared_ptr<StorageFile> OpenStorage(std::string_view name, uint16_t mode, int& error);

    // Streams and sub-storages directly in this storage, in the order they were first made.
    // When the storage cannot be read `error` is set and the answer is empty (never a part).
    std::vector<StorageEntry> Entries(int& error) const;
    // Whether the stream `name` is there; when that cannot be read `error` is set and the
    // answer is false.
    bool HasStream(std::string_view name, int& error) const;

    // Whole-stream transfers. ReadStream fails with kStorageNotFound for a missing stream.
    // WriteStream replaces the stream's bytes (creating it) in one transaction.
    int ReadStream(std::string_view name, std::vector<uint8_t>& out) const;
    int WriteStream(std::string_view name, std::span<const uint8_t> bytes);
    int RemoveStream(std::string_view name);
    // Every stream directly in this storage with its bytes, in Entries() order, read in one
    // pass. `visit` must not change this file. Answers 0, or the error that stopped the walk
    // (the streams visited until then were whole).
    int ReadAllStreams(const std::function<void(std::string_view name,
                                                std::span<const uint8_t> bytes)>& visit) const;
    // As ReadAllStreams, first telling `expect` how many streams there are at most (as the file
    // stood), so that a reader can make room for them.
    int ReadAllStreams(
        const std::function<void(std::string_view name, std::span<const uint8_t> bytes)>& visit,
        const std::function<void(size_t most)>& expect) const;

    // Several changes as one transaction: nothing is visible to a later open until Commit.
    // Changes made while no batch is open are committed one by one. Batches of one file (its
    // sub-storages included) nest and join the outermost; closing the file with a batch open
    // rolls it back. A batch that fails (the database rolled it back by itself after a full disk
    // or an I/O error) or is rolled back, at any depth, is lost as a whole: every later change
    // until the outermost batch ends answers kStorageBatchFailed, and so does that end. Prefer
    // StorageBatch, which cannot be left open.
    int BeginBatch();
    int CommitBatch();
    int RollbackBatch();

  private:
    friend class StorageWriteQueue;
    class Database;
    StorageFile(std::shared_ptr<Database> db, std::string path, uint16_t mode, bool noRoom);
    // Waits until the writes a StorageWriteQueue of this file was handed are made.
    void Settle() const;
    int WriteStreamNow(std::string_view name, std::span<const uint8_t> bytes);
    // Many WriteStreamNow in a row while nothing else uses the file (a queue's chunk): the
    // statement is bound to this storage once, and each write binds only its name and bytes.
    class WriteRun;
    int OpenDatabase(const std::string& path, bool writes);
    // The answer to a change of this storage before it is tried, 0 when it may be tried.
    int RefuseChange() const;

    std::shared_ptr<Database> db_;
    std::string path_;  // "" for the root; each level "/" + the escaped name
    uint16_t mode_ = kStorageOpenOrCreate;
    bool noRoom_ = false;  // writes were asked for, but the disk was full at the open
    int error_ = kStorageNotOpen;
};

// Stream writes of one storage made on a thread of their own, in the order they were handed
// over, while the caller goes on with other work (an import making its next objects). Each is
// made as WriteStream makes it, and every other use of the storage's file first waits until the
// writes handed over are made, so the file sees the calls of a caller that wrote each stream
// itself, in the same order. What the thread has not begun when the caller comes to wait for it,
// or when the caller has filled the next chunk (the thread got no processor meanwhile), is made
// on the caller's thread. A caller that may run on one processor only, where a second
// thread would only take turns with it, makes each chunk of writes itself once it is full,
// without a thread. Where no thread can be started each write is made at once. One
// queue per file at a time, used from the thread that uses the file; the storage must outlive it.
// Inside a batch the writes go into the file several to a statement, which makes the same rows
// without SQLite's fixed cost of a statement for each; a statement that fails is undone whole
// and its writes are made again one by one, so that each fails as it would alone. (When the
// failure lost the batch, every write of that statement is told as failed: nothing of the batch
// is kept anyway.)
//
//   StorageWriteQueue queue(*data);
//   queue.Write("5", a, 0);
//   queue.Write("6", b, 1);
//   for (uint32_t failed : queue.Wait()) ...   // the tags of the writes that failed
class StorageWriteQueue {
  public:
    explicit StorageWriteQueue(StorageFile& storage);
    ~StorageWriteQueue();  // waits for the writes handed over; their failures are not told
    StorageWriteQueue(const StorageWriteQueue&) = delete;
    StorageWriteQueue& operator=(const StorageWriteQueue&) = delete;

    // Hands over a write of a copy of `bytes` to the stream `name`; `tag` names it in Wait.
    void Write(std::string_view name, std::span<const uint8_t> bytes, uint32_t tag);

    // The bytes of one write made straight in the queue's memory, where Write would copy them
    // from the caller's: a stream that starts empty (version 0, no error), whose bytes Hand
    // gives over as Write gives a copy. Bytes not handed over are dropped when it ends. One at
    // a time, and no Write meanwhile.
    //
    //   StorageWriteQueue::InPlace bytes(queue);
    //   if (object.WriteTo(bytes) && !bytes.Hand("5", 0)) ...  // not whole: Write them
    class InPlace : public DataStream {
      public:
        explicit InPlace(StorageWriteQueue& queue);
        ~InPlace() override;
        InPlace(const InPlace&) = delete;
        InPlace& operator=(const InPlace&) = delete;

        // As Write(name, bytes, tag) of the bytes written so far. False, with nothing handed
        // over, when they did not stay whole in the queue's memory: the file was used otherwise
        // while they were written (as by a write made inside the writer's own), which makes
        // the writes handed over and may reuse their memory. The caller then writes them again
        // and hands them over by Write.
        bool Hand(std::string_view name, uint32_t tag);

        // The bytes written so far, while they stay whole.
        uint64_t Position() const override { return bytes_->size() - start_; }
        // Only to where it is: the bytes are written once, in order.
        bool Seek(uint64_t position) override { return position == Position(); }

      protected:
        size_t DoRead(void*, size_t) override { return 0; }
        size_t DoWrite(const void* data, size_t size) override;

      private:
        StorageWriteQueue* queue_;
        // The queue's chunk the bytes go to; null when it has none. Set by bytes_'s
        // initializer, so declared before it.
        void* chunk_ = nullptr;
        std::vector<uint8_t>* bytes_;
        size_t start_;
        uint64_t settles_;  // the queue's settles when the bytes began
        bool handed_ = false;
    };
    // Waits until every write handed over is made; the tags of those that failed, in the order
    // they were handed over, each told once.
    std::vector<uint32_t> Wait();

  private:
    friend class StorageFile;
    class Thread;
    // Makes the writes handed over so far before the file is used otherwise.
    void Settle();

    StorageFile* storage_;
    // The chunks and their thread (on one processor, the chunks alone); null when no thread
    // could be started.
    std::unique_ptr<Thread> thread_;
    std::vector<uint32_t> failed_;  // made at once, when thread_ is null
    std::vector<uint8_t> inPlace_;  // an InPlace's bytes, when thread_ is null
    // The file's database, which sends its other uses through Settle meanwhile; null when
    // writes are made at once.
    std::shared_ptr<StorageFile::Database> database_;
    int cacheSize_ = 0;  // the file's page cache before, 0 when left as it was
};

// A batch of one storage file that rolls back unless committed. The storage must outlive it.
//
//   StorageBatch batch(*file);
//   if (data->WriteStream("5", a) == 0 && data->WriteStream("6", b) == 0)
//       error = batch.Commit();
//   // any other way out of the scope rolls both back
class StorageBatch {
  public:
    explicit StorageBatch(StorageFile& file) : file_(&file), error_(file.BeginBatch()) {}
    ~StorageBatch() {
        if (file_ != nullptr && error_ == kStorageOk)
            file_->RollbackBatch();
    }
    StorageBatch(const StorageBatch&) = delete;
    StorageBatch& operator=(const StorageBatch&) = delete;

    // The error of the begin, 0 when the batch is open.
    int Error() const { return error_; }
    // Ends the batch, keeping its changes; answers the begin's error when it never opened, and
    // kStorageNotOpen when it was already committed.
    int Commit() {
        if (file_ == nullptr)
            return kStorageNotOpen;
        StorageFile* file = std::exchange(file_, nullptr);
        return error_ != kStorageOk ? error_ : file->CommitBatch();
    }

  private:
    StorageFile* file_;
    int error_;
};
