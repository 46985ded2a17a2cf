// The timed actions of scene objects: each fills a timed event with its target, period, parameter
// block and step, and hands it to the registry, which steps it on its updates.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/LmPicture.h"
#include "engine/objects/LmSceneObject.h"
#include "engine/objects/ObjectModule.h"
#include "engine/runtime/MusicModule.h"

namespace {

// Floor applied by AtLeastMin to a caller's period, and the fixed period of the actions that take
// none, such as show, move and resize. Delay, wait, repeat and sound bypass it.
constexpr std::uint32_t kMinPeriod = 30;

std::uint32_t AtLeastMin(std::uint32_t period) { return period < kMinPeriod ? kMinPeriod : period; }

// Views the event's raw parameter block as the action's own struct. The reference points into the
// block, so what a step writes through it, such as a new speed or a used-up count, is there again
// on the next step.
template <class T>
T& Params(void* block) {
  // StartAction cuts a longer block at kTimedEventParamBytes, so a struct that outgrew it would
  // lose its tail; this stops the build instead.
  static_assert(sizeof(T) <= kTimedEventParamBytes && alignof(T) <= 8);
  return *static_cast<T*>(block);
}

struct BlinkParams {
  double step, maxAlpha, minAlpha;
  std::int32_t count;
};

// Swings the alpha between the two limits by turning the sign of the step at each end. Only
// passing the upper limit uses up the count, and reaching it exactly does not: with step 0.25 and
// maxAlpha 1, going from 0.75 to 1.0 changes nothing, and the next step gives 1.25, is cut to 1
// and turns downward. A counted blink therefore ends at maxAlpha.
int BlinkStep(CLmObject* target, void* block, GameCore*, std::uint32_t) {
  auto& p = Params<BlinkParams>(block);
  double v = target->GetAlpha() + p.step;
  if (v <= p.minAlpha) {
    v = p.minAlpha;
    if (p.step < 0) p.step = -p.step;
  } else if (v > p.maxAlpha) {
    v = p.maxAlpha;
    if (p.step > 0) p.step = -p.step;
    // A count of 0 ends after one step and a negative one never: only a positive count is used up.
    if (p.count > 0) --p.count;
  }
  target->SetAlpha(v);
  target->Invalidate();
  return p.count == 0;
}

struct RotateParams {
  double step, angle;
};

// Turns first, then compares the whole degrees left with the whole degrees of a step. With step 10
// and goal 90, arriving at 85 leaves 5, less than 10, so the angle is set to exactly 90 and the
// action ends.
int RotateStep(CLmObject* target, void* block, GameCore*, std::uint32_t) {
  auto& p = Params<RotateParams>(block);
  target->Rotate(p.step);
  const double d = std::fabs(std::trunc(target->GetAngle() - p.angle));
  const double s = std::fabs(std::trunc(p.step));
  const bool done = d < s;
  if (done) target->SetAngle(p.angle);
  target->Invalidate();
  return done;
}

struct FadeParams {
  double step, alpha;
};

// The goal is tested before the alpha moves, so the action ends on the step after the goal was
// reached. From 1.0 to 0.5 by -0.25 the steps show 0.75 and 0.5, and the third sets 0.5 again and
// reports done.
int FadeStep(CLmObject* target, void* block, GameCore*, std::uint32_t) {
  auto& p = Params<FadeParams>(block);
  const double a = target->GetAlpha();
  if ((p.step < 0 && a <= p.alpha) || (p.step > 0 && a >= p.alpha)) {
    target->SetAlpha(p.alpha);
    target->Invalidate();
    return 1;
  }
  target->SetAlpha(std::clamp(a + p.step, 0.0, 1.0));
  target->Invalidate();
  return 0;
}

struct ShowParams {
  std::uint8_t show;
};

int ShowStep(CLmObject* target, void* block, GameCore*, std::uint32_t) {
  if (Params<ShowParams>(block).show)
    target->Show();
  else
    target->Hide();
  target->Invalidate();
  return 1;
}

struct MoveParams {
  double speed, acceleration, maxSpeed, x, y;
};

// Moves in a straight line by the current speed, which changes by the acceleration before each
// move. The new speed is written back to the block for the next step.
int MoveStep(CLmObject* target, void* block, GameCore*, std::uint32_t) {
  auto& p = Params<MoveParams>(block);
  p.speed += p.acceleration;
  // The limit acts in the direction of the change: a ceiling while the speed grows, a floor while
  // it falls. Without acceleration it is not applied.
  if (p.acceleration > 0 && p.speed > p.maxSpeed) p.speed = p.maxSpeed;
  if (p.acceleration < 0 && p.speed < p.maxSpeed) p.speed = p.maxSpeed;
  const double cx = target->GetX(), cy = target->GetY(), s = p.speed;
  // The goal is the default result, and a branch replaces it only when more than one step is left.
  // The last move thus lands on the exact goal, which the equality test at the end relies on.
  double nx = p.x, ny = p.y;
  if (cx == p.x && cy == p.y) {
  } else if (cx == p.x) {
    if (std::fabs(std::trunc(cy - p.y)) > s) nx = cx, ny = cy + (p.y > cy ? s : -s);
  } else if (cy == p.y) {
    if (std::fabs(std::trunc(cx - p.x)) > s) ny = cy, nx = cx + (p.x > cx ? s : -s);
  } else {
    // Splits the step over both axes in proportion. From (0,0) to (30,40) at speed 10 the distance
    // is 50, so the object goes to (6,8). The division is reached only when the distance exceeds
    // the speed, which is not negative at the start, so it is not by zero.
    const double dist = std::trunc(std::sqrt((cx - p.x) * (cx - p.x) + (cy - p.y) * (cy - p.y)));
    if (s < dist) nx = cx + (p.x - cx) * s / dist, ny = cy + (p.y - cy) * s / dist;
  }
  target->MoveTo(nx, ny);
  target->Invalidate();
  return nx == p.x && ny == p.y;
}

struct DelayParams {
  std::uint32_t delay;
};

// Has no target; all it does is report done once the elapsed time covers the delay, which lets the
// completion message go out.
int DelayStep(CLmObject*, void* block, GameCore*, std::uint32_t elapsed) {
  return elapsed >= Params<DelayParams>(block).delay;
}

struct WaitParams {
  std::uint32_t start, ms;
};

// Measures from the clock value stored by ActWaitTick, not from the elapsed argument, and needs
// strictly more than ms to pass. With no core it reports not done.
int WaitStep(CLmObject*, void* block, GameCore* core, std::uint32_t) {
  const auto& p = Params<WaitParams>(block);
  return core && core->Now() - p.start > p.ms;
}

struct RepeatParams {
  std::uint32_t period;
  std::int32_t count;
  std::int32_t sent;
  EngineMessage message;
};

// Sends as many messages as the elapsed time calls for, so late updates are caught up: with period
// 100, elapsed 350 and one sent, three are due and two go out now. A count of 0 or less sets no
// limit. The period must not be 0, which ActRepeatMessage ensures.
int RepeatStep(CLmObject* target, void* block, GameCore*, std::uint32_t elapsed) {
  auto& p = Params<RepeatParams>(block);
  const auto limitReached = [&p] { return p.count > 0 && p.sent >= p.count; };
  // Both are read before the loop because a receiver may delete the target; afterwards the id can
  // be looked up without touching the object.
  ObjectModule* registry = target->GetOwnerModule();
  const std::uint32_t id = target->GetId();
  while (static_cast<std::uint32_t>(p.sent) < elapsed / p.period && !limitReached()) {
    // OnMessage takes a pointer it may write through, so each delivery gets a fresh copy and the
    // stored message stays as it was given.
    EngineMessage copy = p.message;
    // Counted before the delivery, so the block need not be touched again if the receiver deletes
    // the target.
    ++p.sent;
    target->OnMessage(&copy);
    // A receiver that deleted itself gets no more (its deletion cancelled this action).
    if (!registry || registry->GetObject(id) != target) return 1;
  }
  return limitReached();
}

struct FramesParams {
  std::int32_t start, mode, n, end;
};

// Modes 0 to 2 pick the frame from the elapsed time, mode 3 sets one frame and ends, and mode 4
// advances one frame a step. The cast to CLmPicture holds because ActPlayFrames, which starts this
// step, accepts only pictures.
int FramesStep(CLmObject* target, void* block, GameCore*, std::uint32_t elapsed) {
  auto& p = Params<FramesParams>(block);
  auto* picture = static_cast<CLmPicture*>(target);
  if (!picture->View().IsValid()) return 1;
  // At least 1, so that the remainders below never divide by zero.
  const int count = std::max(picture->GetFrameCount(), 1);
  switch (p.mode) {
    case 0:
    case 1:
    case 2: {
      const int before = picture->GetFrame();
      picture->FrameAtTime(elapsed, p.start);
      if (picture->GetFrame() != before) picture->Invalidate();
      // An end of 0 means the animation runs until something else stops it.
      if (p.end == 0 || elapsed < static_cast<std::uint32_t>(p.end)) return 0;
      // A full cycle rests on the frame before its start: with 8 frames and start 3, (3 + 8 - 1) %
      // 8 gives 2.
      if (p.mode == 0) picture->SetFrame((p.start + count - 1) % count);
      if (p.mode == 2) picture->SetFrame(p.n % count);
      picture->Invalidate();
      return 1;
    }
    case 3:
      picture->SetFrame(p.n);
      picture->Invalidate();
      return 1;
    case 4:
      picture->NextFrame();
      picture->Invalidate();
      // In this mode end holds the frames still to show, starting at n: a value of 3 advances
      // three times and then ends.
      return --p.end == 0;
    default:
      return 0;
  }
}

struct SoundParams {
  char name[32];
  std::int32_t plays;
  std::int32_t hasNotify;
  EngineMessage notify;
};

// Ends after one step whether or not a music module was found. The notify message is handed to the
// module with the sound rather than set as the action's completion.
int SoundStep(CLmObject*, void* block, GameCore* core, std::uint32_t) {
  auto& p = Params<SoundParams>(block);
  auto* music = core ? dynamic_cast<MusicModule*>(core->GetModule(kLmMusicModuleId)) : nullptr;
  if (music) music->PlayByName(p.name, p.plays, p.hasNotify ? &p.notify : nullptr);
  return 1;
}

// Deletion goes through the registry that owns the object, and the target is not used after that
// message.
int DeleteStep(CLmObject* target, void*, GameCore*, std::uint32_t) {
  if (ObjectModule* registry = target->GetOwnerModule())
    registry->OnModuleMessage(kObjDeleteObject, reinterpret_cast<LmParam>(target), 0);
  return 1;
}

struct ResizeParams {
  std::int32_t width, height, endWidth, endHeight, widthStep, heightStep;
};

// Moves value toward end without passing it: 90 toward 100 by 20 gives 100. The sign of step is
// ignored, since the direction comes from the two values, and the sum is done in 64 bits so that
// it cannot overflow.
int TowardEnd(int value, int end, int step) {
  step = std::abs(step);
  if (value < end) return static_cast<int>(std::min<long long>(static_cast<long long>(value) + step, end));
  return static_cast<int>(std::max<long long>(static_cast<long long>(value) - step, end));
}

// The stored size advances only when the object already has it. An object that starts at another
// size is first set to the start size, and a size changed by others in between is put back before
// the resize goes on.
int ResizeStep(CLmObject* target, void* block, GameCore*, std::uint32_t) {
  auto& p = Params<ResizeParams>(block);
  if (target->GetWidth() == p.width && target->GetHeight() == p.height) {
    p.width = TowardEnd(p.width, p.endWidth, p.widthStep);
    p.height = TowardEnd(p.height, p.endHeight, p.heightStep);
  }
  target->SetSize(p.width, p.height);
  target->Invalidate();
  return p.width == p.endWidth && p.height == p.endHeight;
}

// The other face is kept field by field so that it fits the block beside the turn's state.
struct FlipParams {
  ImageDesc* image;
  std::uint32_t serial;
  std::int32_t sourceX, sourceY, width, height, frame;
  std::uint32_t matte;
  ResourceKey key;
  std::int32_t startWidth;
  std::int16_t step, endAngle, angle;
  std::uint8_t flipped;

  // Store and Load must name the same fields: the two faces pass through them at each swap, and a
  // field left out would be lost.
  void Store(const ImageRef& r) {
    image = r.image, serial = r.serial, sourceX = r.sourceX, sourceY = r.sourceY, width = r.width;
    height = r.height, frame = r.frame, matte = r.matteColour, key = r.key;
  }
  ImageRef Load() const {
    ImageRef r{};
    r.image = image, r.serial = serial, r.sourceX = sourceX, r.sourceY = sourceY, r.width = width;
    r.height = height, r.frame = frame, r.matteColour = matte, r.key = key;
    return r;
  }
};

// Shows the turn by scaling the width with the cosine of the angle and swaps the image when the
// cosine changes sign. With startWidth 100, step 30 and end 180, 60 degrees is 50 wide, 120
// degrees is 50 wide with the other face, and 180 degrees is 100 wide.
int FlipStep(CLmObject* target, void* block, GameCore*, std::uint32_t) {
  auto& p = Params<FlipParams>(block);
  auto* picture = static_cast<CLmPicture*>(target);
  if (p.angle == 0) {
    picture->SetSize(p.startWidth, picture->GetHeight());
  } else {
    // A step that overshoots is shown at the end angle: with step 50 and end 180, the angle 200 is
    // drawn as 180.
    const int angle = p.step >= 0 ? std::min(p.angle, p.endAngle) : std::max(p.angle, p.endAngle);
    const double c = std::cos(angle * 0.017453292);
    // The flipped flag records which face is up, so each crossing swaps once and a turn past 270
    // degrees brings the first face back.
    if ((c >= 0 && p.flipped) || (c < 0 && !p.flipped)) {
      // The shown image is saved and the hidden one loaded before either is overwritten;
      // afterwards the block holds the face that was just replaced.
      ImageRef saved{};
      picture->GetImageRef(&saved);
      const ImageRef other = p.Load();
      picture->SetImage(&other, true);
      p.Store(saved);
      p.flipped = !p.flipped;
    }
    picture->SetSize(std::fabs(c) * p.startWidth, picture->GetHeight());
  }
  // Done once the end angle has been shown, so that the other face ends at its full width.
  const bool reached = p.step >= 0 ? p.angle >= p.endAngle : p.angle <= p.endAngle;
  // Clamped because the angle is kept in 16 bits, where a long turn would otherwise wrap around.
  p.angle = static_cast<std::int16_t>(std::clamp(p.angle + p.step, -32768, 32767));
  picture->Invalidate();
  return reached;
}

struct CallParams {
  void (*function)(void*);
  unsigned char data[CLmSceneObject::kCallLaterBytes];
};

// The function receives the copy inside the event's block, not the caller's memory, so the
// caller's data may be gone by now.
int CallStep(CLmObject*, void* block, GameCore*, std::uint32_t) {
  auto& p = Params<CallParams>(block);
  p.function(p.data);
  return 1;
}

std::int16_t ToInt16(int v) { return static_cast<std::int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

// Common way in for the Act methods: takes a blank event from the registry, fills it and queues
// it. Returns the event's serial, or 0 when there is no registry or no event. The parameters are
// copied as bytes, so their structs must stay plain data.
std::uint64_t CLmSceneObject::StartAction(CLmObject* target, std::uint32_t period, LmStepFunction step,
                                          const void* params, std::size_t bytes, const EngineMessage* done) {
  ObjectModule* registry = GetObjectModule();
  TimedEvent* event = registry ? registry->NewEvent() : nullptr;
  if (!event) return 0;
  event->target = target;
  event->period = period;
  if (bytes) std::memcpy(event->parameters, params, std::min<std::size_t>(bytes, kTimedEventParamBytes));
  event->step = step;
  if (done) event->completion = *done;
  // Read before the event is handed over, since from then on the registry decides what becomes of
  // it.
  const std::uint64_t serial = event->serial;
  registry->OnModuleMessage(kObjAddEvent, reinterpret_cast<LmParam>(event), 0);
  return serial;
}

std::uint64_t CLmSceneObject::ActBlink(CLmObject* object, double step, int count, std::uint32_t period,
                                       double maxAlpha, double minAlpha, const EngineMessage* done) {
  if (!object) return 0;
  const BlinkParams p{step, maxAlpha, minAlpha, count};
  return StartAction(object, AtLeastMin(period), BlinkStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActRotateTo(CLmObject* object, double step, double angle, std::uint32_t period,
                                          const EngineMessage* done) {
  if (!object) return 0;
  const RotateParams p{step, angle};
  return StartAction(object, AtLeastMin(period), RotateStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActFadeTo(CLmObject* object, double step, double alpha, std::uint32_t period,
                                        const EngineMessage* done) {
  if (!object || step == 0.0) return 0;
  const double now = object->GetAlpha();
  // A step that leads away from the goal is refused: fading from 0.3 to 0.8 by -0.1 returns 0.
  // FadeStep would take the goal as already passed and jump to it.
  if ((step < 0 && now < alpha) || (step > 0 && now > alpha)) return 0;
  const FadeParams p{step, alpha};
  return StartAction(object, AtLeastMin(period), FadeStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActShowLater(CLmObject* object, bool show, const EngineMessage* done) {
  if (!object) return 0;
  const ShowParams p{static_cast<std::uint8_t>(show ? 1 : 0)};
  return StartAction(object, kMinPeriod, ShowStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActMoveTo(CLmObject* object, double x, double y, double speed, double acceleration,
                                        double maxSpeed, const EngineMessage* done) {
  if (!object) return 0;
  // Speed and limit lose their sign and fraction, so -2.7 becomes 2; the direction comes from the
  // goal alone. Acceleration keeps its sign, which decides how the limit works.
  MoveParams p{std::fabs(std::trunc(speed)), std::trunc(acceleration), std::fabs(std::trunc(maxSpeed)), x, y};
  // A limit of 0 stands for practically none.
  if (p.maxSpeed == 0.0) p.maxSpeed = 99999999.0;
  return StartAction(object, kMinPeriod, MoveStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActDelay(std::uint32_t delay, const EngineMessage* done) {
  const DelayParams p{delay};
  return StartAction(nullptr, delay, DelayStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActWaitTick(std::uint32_t ms, const EngineMessage* done) {
  // The wait counts from this call, not from the first step.
  const WaitParams p{GetTime(), ms};
  return StartAction(nullptr, 0, WaitStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActRepeatMessage(std::uint32_t period, int count, const EngineMessage* message) {
  // A period of 0 is refused because RepeatStep divides by it.
  if (period == 0 || !message) return 0;
  CLmObject* target = GetObject(static_cast<std::uint32_t>(message->target));
  if (!target) return 0;
  const RepeatParams p{period, count, 0, *message};
  return StartAction(target, period, RepeatStep, &p, sizeof p, nullptr);
}

// The meaning of n depends on the mode. Mode 0 plays n full cycles: 2 cycles of 400 end at 800.
// Mode 1 plays n frames from the one now shown: with durations 100, 200 and 300, frame 1 current
// and n 3, the end is 200 + 300 + 100 = 600.
std::uint64_t CLmSceneObject::ActPlayFrames(CLmPicture* picture, int mode, int n, int startFrame,
                                            std::uint32_t period, const EngineMessage* done) {
  if (!picture) return 0;
  FramesParams p{startFrame, mode, n, n};
  if (mode == 0) {
    p.end = n > 0 ? static_cast<std::int32_t>(picture->GetTotalDuration() * static_cast<std::uint32_t>(n)) : 0;
  } else if (mode == 1) {
    const int count = picture->GetFrameCount();
    std::uint32_t sum = 0;
    for (int i = 0; count > 0 && i < n; ++i) sum += picture->GetFrameDuration((picture->GetFrame() + i) % count);
    p.end = static_cast<std::int32_t>(sum);
  }
  // Modes 0 to 2 take their pace from the frame durations, so they only need frequent steps; the
  // others use the caller's period.
  return StartAction(picture, mode >= 0 && mode <= 2 ? kMinPeriod : period, FramesStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActPlaySound(const char* name, int plays, const EngineMessage* notify) {
  // The name must leave room for its terminator, so 31 characters is the longest accepted. The
  // zeroed struct supplies that terminator.
  if (!name || strnlen(name, 32) >= 32) return 0;
  SoundParams p{};
  std::memcpy(p.name, name, std::strlen(name));
  p.plays = plays;
  if (notify) p.hasNotify = 1, p.notify = *notify;
  return StartAction(nullptr, 0, SoundStep, &p, sizeof p, nullptr);
}

std::uint64_t CLmSceneObject::ActDeleteLater(CLmObject* object, const EngineMessage* done) {
  if (!object) return 0;
  return StartAction(object, kMinPeriod, DeleteStep, nullptr, 0, done);
}

std::uint64_t CLmSceneObject::ActResizeTo(CLmObject* object, int startWidth, int startHeight, int endWidth,
                                          int endHeight, int widthStep, int heightStep, const EngineMessage* done) {
  if (!object) return 0;
  const ResizeParams p{startWidth, startHeight, endWidth, endHeight, widthStep, heightStep};
  return StartAction(object, kMinPeriod, ResizeStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActFlip(CLmPicture* picture, int step, int endAngle, const ImageRef* otherFace,
                                      std::uint32_t period, const EngineMessage* done) {
  if (!picture) return 0;
  FlipParams p{};
  if (otherFace) p.Store(*otherFace);
  // The current width counts as the full width of both faces for the whole turn.
  p.startWidth = static_cast<std::int32_t>(picture->GetWidth());
  p.step = ToInt16(step);
  p.endAngle = ToInt16(endAngle);
  return StartAction(picture, AtLeastMin(period), FlipStep, &p, sizeof p, done);
}

std::uint64_t CLmSceneObject::ActCallLater(void (*function)(void* data), const void* data, std::size_t length) {
  // The copy must fit the block: a longer one is refused rather than cut.
  if (!function || length > kCallLaterBytes || (length && !data)) return 0;
  CallParams p{};
  p.function = function;
  if (length) std::memcpy(p.data, data, length);
  return StartAction(nullptr, kMinPeriod, CallStep, &p, sizeof p, nullptr);
}
