/*
 * Forwards each stream call to Inner_, which is either owned through Owned_ or borrowed.
 */
#include "core/streams/stream_wrapper.h"

#include <algorithm>

// Owned_ is declared before Inner_, so it is initialized first and Inner_ can take its pointer.
TXStreamWrapper::TXStreamWrapper(std::unique_ptr<TXStream> owned)
    : Owned_(std::move(owned)), Inner_(Owned_.get()) {}

TXStreamWrapper::TXStreamWrapper(TXStream* borrowed) : Inner_(borrowed) {}

int64_t TXStreamWrapper::Read(void* buffer, int64_t count) {
  return std::max<int64_t>(Inner_->Read(buffer, count), 0);
}

int64_t TXStreamWrapper::Write(const void* buffer, int64_t count) {
  return std::max<int64_t>(Inner_->Write(buffer, count), 0);
}

int64_t TXStreamWrapper::Seek(int64_t offset, TXSeekOrigin origin) {
  return Inner_->Seek(offset, origin);
}

int64_t TXStreamWrapper::GetSize() { return Inner_->GetSize(); }

void TXStreamWrapper::SetSize(int64_t size) { Inner_->SetSize(size); }
