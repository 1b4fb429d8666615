/*
 * Simulates the controller behind USB control transfers. transfer waits out the configured
 * latency. Then, under mutex_, handle numbers and records each transfer and applies the injected
 * bus faults before passing it to read or write. write joins pieces into the DATA or command
 * register, and a completed command starts a task whose output comes from SecureUpdate or an
 * injected fault. Command-register reads act as polls that let a running task finish into DATA,
 * and a finished DSRT reboots the model; leave and return events are fired only after the lock is
 * released.
 */
#include "sim/controller_model.h"

#include <algorithm>
#include <array>
#include <map>
#include <thread>

#include "protocol/registers.h"
#include "sim/block_assembler.h"
#include "sim/secure_update.h"

namespace korvane::sim {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t kVersionLength = 8;
constexpr std::size_t kCommandLength = 4;
constexpr std::size_t kDataLength = 64;
// The command register reads this text while an unknown command runs, which is forever.
const Bytes kUnknownCommand{'!', 'C', 'M', 'D'};

// Matches the command bytes exactly against each task's name; anything else is an unknown command.
std::optional<Task> taskFor(const Bytes& text) {
  for (auto task : {Task::SFWi, Task::SFWd, Task::SFWs, Task::DSRT}) {
    const std::string name = taskName(task);
    if (text == Bytes(name.begin(), name.end())) return task;
  }
  return std::nullopt;
}

// The register bytes a read answers after its leading byte, or none for an unknown register.
std::optional<std::size_t> readableLength(std::uint16_t address) {
  switch (address) {
    case kVersionRegister: return kVersionLength;
    case kCommandRegister: return kCommandLength;
    case kDataRegister: return kDataLength;
    default: return std::nullopt;
  }
}

}  // namespace

// The empty string is reached only by a value outside the four enumerators.
const char* statusName(TransferStatus status) {
  switch (status) {
    case TransferStatus::Ok: return "ok";
    case TransferStatus::Stall: return "stall";
    case TransferStatus::Timeout: return "timeout";
    case TransferStatus::NoDevice: return "no-device";
  }
  return "";
}

// Gathered inside handle under mutex_ and fired by transfer afterwards, so bus callbacks run with
// the lock released.
struct ControllerModel::PendingEvents {
  bool leave = false;
  std::optional<std::chrono::milliseconds> comeBack;
};

struct ControllerModel::State {
  explicit State(const DockOptions& options) : version(options.version), flash(options.flash) {
    update.emplace(options);
  }

  struct Running {
    Bytes text;    // what the command register reads while it runs
    Bytes output;  // what the DATA register holds once it has finished
    // A task finishes only once pollsLeft is 0 and doneAt has passed.
    unsigned pollsLeft = 0;
    Clock::time_point doneAt;
    bool endless = false;  // an unknown command never finishes
  };

  BlockAssembler assembler;
  Bytes dataRegister;
  bool freshData = false;  // DATA was written since the last command started
  std::optional<Running> running;
  bool rebootDue = false;
  std::optional<SecureUpdate> update;
  std::uint16_t version;
  Bytes flash;
  std::size_t reboots = 0;
  std::map<Task, unsigned> calls;
  // Empty until an SFWs runs; signatureAccepted() reports false until then.
  std::optional<bool> signatureAccepted;
  std::vector<TransferRecord> records;
  std::size_t count = 0;
  bool unplugged = false;
  Clock::time_point offBusUntil{};
  BusEvents bus;
  std::function<void(std::chrono::microseconds)> latencySleeper;

  bool onBus() const { return !unplugged && Clock::now() >= offBusUntil; }
};

ControllerModel::ControllerModel(DockOptions options)
    : options_(std::move(options)), state_(std::make_unique<State>(options_)) {}

ControllerModel::~ControllerModel() = default;

void ControllerModel::setBusEvents(BusEvents events) {
  std::lock_guard lock(mutex_);
  state_->bus = std::move(events);
}

void ControllerModel::setLatencySleeper(std::function<void(std::chrono::microseconds)> sleeper) {
  std::lock_guard lock(mutex_);
  state_->latencySleeper = std::move(sleeper);
}

DeviceReply ControllerModel::transfer(const ControlSetup& setup, std::span<std::uint8_t> buffer) {
  // The sleeper is copied under the lock but called outside it, so the latency holds no lock.
  if (options_.latency.count() > 0) {
    std::function<void(std::chrono::microseconds)> sleeper;
    {
      std::lock_guard lock(mutex_);
      sleeper = state_->latencySleeper;
    }
    if (sleeper) {
      sleeper(options_.latency);
    } else {
      std::this_thread::sleep_for(options_.latency);
    }
  }
  PendingEvents events;
  DeviceReply reply;
  BusEvents bus;
  {
    std::lock_guard lock(mutex_);
    reply = handle(setup, buffer, events);
    bus = state_->bus;
  }
  if (events.leave && bus.leave) bus.leave();
  if (events.comeBack && bus.comeBack) bus.comeBack(*events.comeBack);
  return reply;
}

DeviceReply ControllerModel::handle(const ControlSetup& setup, std::span<std::uint8_t> buffer, PendingEvents& events) {
  auto& state = *state_;
  // Numbers are 1-based and are counted even while off the bus; stallAt, shortAt, silentFrom and
  // unplugAfter are compared with them.
  const auto number = ++state.count;
  const bool isIn = (setup.bmRequestType & 0x80) != 0;
  TransferRecord record{setup, {}, TransferStatus::Ok, static_cast<std::uint16_t>(buffer.size())};
  // OUT data is recorded as sent; IN data is recorded after the reply, cut to its length.
  if (!isIn) record.data.assign(buffer.begin(), buffer.end());

  DeviceReply reply;
  // Faults take precedence in this order: off bus, silent, stall, short OUT. A stallAt at or past
  // silentFrom therefore times out instead of stalling.
  if (!state.onBus()) {
    reply = {TransferStatus::NoDevice, 0};
  } else if (options_.silentFrom && number >= *options_.silentFrom) {
    reply = {TransferStatus::Timeout, 0};
  } else if (options_.stallAt == number) {
    reply = {TransferStatus::Stall, 0};
  } else if (!isIn && options_.shortAt == number) {
    reply = {TransferStatus::Ok, 0};  // the device drops the piece
  } else if (isIn) {
    // Answered into a buffer of our own: a short reply leaves the host's bytes after it alone.
    Bytes answer(buffer.size(), 0);
    reply = read(setup, answer, events);
    // A short IN answers at most one byte.
    if (reply.status == TransferStatus::Ok && options_.shortAt == number)
      reply.length = std::min<std::size_t>(reply.length, 1);
    std::copy_n(answer.begin(), reply.length, buffer.begin());
  } else {
    reply = write(setup, buffer);
  }

  if (isIn) record.data.assign(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(reply.length));
  record.status = reply.status;
  state.records.push_back(std::move(record));

  // Takes effect from the next transfer, which gets NoDevice; nothing in the model clears
  // unplugged, so no return event follows.
  if (options_.unplugAfter == number && !state.unplugged) {
    state.unplugged = true;
    events.leave = true;
    events.comeBack.reset();
  }
  return reply;
}

DeviceReply ControllerModel::write(const ControlSetup& setup, std::span<const std::uint8_t> data) {
  auto& state = *state_;
  // Only the register-write request is accepted; anything else stalls.
  if (setup.bmRequestType != kRegisterWriteRequestType || setup.bRequest != kRegisterWriteRequest)
    return {TransferStatus::Stall, 0};
  std::size_t capacity = 0;
  if (setup.wValue == kCommandRegister) capacity = kCommandLength;
  if (setup.wValue == kDataRegister) capacity = kDataLength;
  if (capacity == 0) return {TransferStatus::Stall, 0};

  auto piece = state.assembler.piece(setup.wValue, setup.wIndex, data, capacity);
  // Refused pieces stall; partial ones are answered Ok with nothing stored yet.
  if (piece.outcome == BlockAssembler::Outcome::Refused) return {TransferStatus::Stall, 0};
  if (piece.outcome == BlockAssembler::Outcome::Complete) {
    if (setup.wValue == kDataRegister) {
      state.dataRegister = std::move(piece.block);
      state.freshData = true;
    } else {
      startCommand(piece.block);
    }
  }
  return {TransferStatus::Ok, data.size()};
}

DeviceReply ControllerModel::read(const ControlSetup& setup, std::span<std::uint8_t> buffer, PendingEvents& events) {
  auto& state = *state_;
  if (setup.bmRequestType != kRegisterReadRequestType || setup.bRequest != kRegisterReadRequest || setup.wIndex != 0) {
    return {TransferStatus::Stall, 0};
  }
  const auto length = readableLength(setup.wValue);
  // The buffer may hold the leading byte plus up to the register's length: 65 bytes at most for
  // DATA.
  if (!length || buffer.empty() || buffer.size() > *length + 1) return {TransferStatus::Stall, 0};

  Bytes answer;
  if (setup.wValue == kVersionRegister) {
    // The version register answers the version in its first two bytes, low byte first.
    answer = {static_cast<std::uint8_t>(state.version & 0xFF), static_cast<std::uint8_t>(state.version >> 8)};
  } else {
    // Only command-register reads count as polls; a DATA read can still finish a task whose polls
    // are spent and whose time is up.
    finishCommandIfDue(setup.wValue == kCommandRegister);
    // The leading byte is the number of register bytes the read asks for.
    answer.push_back(static_cast<std::uint8_t>(buffer.size() - 1));
    const Bytes& contents = setup.wValue == kCommandRegister
                                ? (state.running ? state.running->text : Bytes(kCommandLength, 0))
                                : state.dataRegister;
    answer.insert(answer.end(), contents.begin(), contents.end());
  }
  // Contents longer than the buffer are cut and shorter ones zero-filled: a 7-byte DATA read
  // answers 6 and then DATA's first 6 bytes.
  answer.resize(buffer.size(), 0);
  std::copy(answer.begin(), answer.end(), buffer.begin());

  // DSRT: the command register reads finished at the first poll, then the device restarts.
  if (setup.wValue == kCommandRegister && state.rebootDue && !state.running) reboot(events);
  return {TransferStatus::Ok, buffer.size()};
}

void ControllerModel::startCommand(const Bytes& text) {
  auto& state = *state_;
  // A finite task still running is finished at once, with its output stored in DATA; an endless
  // one is simply dropped.
  if (state.running && !state.running->endless) {
    state.running->pollsLeft = 0;
    state.running->doneAt = Clock::now();
    finishCommandIfDue(false);
  }
  state.running.reset();
  // The task's input is DATA only if DATA was written since the last command started; otherwise
  // the task gets empty input.
  const Bytes input = state.freshData ? state.dataRegister : Bytes{};
  state.freshData = false;

  const auto task = taskFor(text);
  if (!task) {
    state.running = State::Running{kUnknownCommand, {}, 0, {}, true};
    return;
  }
  // Calls are counted per task from 1; a fault with onCall 0 matches every call, and the first
  // matching fault in options_.failures wins.
  const auto call = ++state.calls[*task];
  const auto fault = std::find_if(options_.failures.begin(), options_.failures.end(), [&](const TaskFault& f) {
    return f.task == *task && (f.onCall == 0 || f.onCall == call);
  });

  Bytes output;
  if (fault != options_.failures.end()) {
    // An injected result replaces the task's real work, and for SFWs it leaves signatureAccepted
    // as it was.
    output = state.update->injected(*task, fault->result);
  } else if (*task == Task::SFWi) {
    output = state.update->sfwi();
  } else if (*task == Task::SFWd) {
    output = state.update->sfwd(input);
  } else if (*task == Task::SFWs) {
    output = state.update->sfws(input);
    state.signatureAccepted = state.update->lastVerification();
  } else {
    // DSRT has no output; the reboot happens at the first command-register read after it has
    // finished.
    state.rebootDue = true;
  }

  BusyTime busy;
  // DSRT ignores configured busy time, so it always finishes at once.
  if (const auto found = options_.busy.find(*task); found != options_.busy.end() && *task != Task::DSRT) {
    busy = found->second;
  }
  state.running = State::Running{text, std::move(output), busy.polls, Clock::now() + busy.time, false};
  // With no busy time, the output is in DATA before any poll.
  if (busy.polls == 0 && busy.time.count() == 0) finishCommandIfDue(false);
}

void ControllerModel::finishCommandIfDue(bool isPoll) {
  auto& state = *state_;
  if (!state.running || state.running->endless) return;
  // Each poll first spends one of pollsLeft. With polls 2 and doneAt passed, the first two polls
  // read the task running, and the third finishes it before its answer is built.
  if (isPoll && state.running->pollsLeft > 0) {
    --state.running->pollsLeft;
    return;
  }
  if (state.running->pollsLeft > 0 || Clock::now() < state.running->doneAt) return;
  // An empty output, such as DSRT's, leaves DATA as it was.
  if (!state.running->output.empty()) state.dataRegister = std::move(state.running->output);
  state.running.reset();
}

void ControllerModel::reboot(PendingEvents& events) {
  auto& state = *state_;
  // Flash and version change only for an installable image; an image without a version keeps the
  // old one.
  if (state.update->installable()) {
    state.flash = state.update->image();
    state.version = state.update->imageVersion().value_or(state.version);
  }
  ++state.reboots;
  // All transfer and task state is cleared, as for a restarted device, while flash, version,
  // counts and records stay.
  state.assembler.reset();
  state.dataRegister.clear();
  state.freshData = false;
  state.running.reset();
  state.rebootDue = false;
  state.update.emplace(options_);
  // The model stays off the bus for rebootDelay, and comeBack reports the same delay to the bus.
  state.offBusUntil = Clock::now() + options_.rebootDelay;
  events.leave = true;
  events.comeBack = options_.rebootDelay;
}

std::vector<TransferRecord> ControllerModel::transfers() const {
  std::lock_guard lock(mutex_);
  return state_->records;
}

std::size_t ControllerModel::transferCount() const {
  std::lock_guard lock(mutex_);
  return state_->count;
}

Bytes ControllerModel::flash() const {
  std::lock_guard lock(mutex_);
  return state_->flash;
}

std::uint16_t ControllerModel::version() const {
  std::lock_guard lock(mutex_);
  return state_->version;
}

bool ControllerModel::signatureAccepted() const {
  std::lock_guard lock(mutex_);
  return state_->signatureAccepted.value_or(false);
}

std::size_t ControllerModel::rebootCount() const {
  std::lock_guard lock(mutex_);
  return state_->reboots;
}

unsigned ControllerModel::taskCalls(Task task) const {
  std::lock_guard lock(mutex_);
  const auto found = state_->calls.find(task);
  return found == state_->calls.end() ? 0 : found->second;
}

bool ControllerModel::onBus() const {
  std::lock_guard lock(mutex_);
  return state_->onBus();
}

}  // namespace korvane::sim
