// GameCore
//   construction and properties
//   loading and unloading modules
//   messages and core commands
//   the tick
#include "engine/runtime/GameCore.h"

#include <cstdio>

#include "engine/runtime/LmUtil.h"
#include "platform/core/Gbk.h"

// ---- construction and properties --------------------------------------------------------------

GameCore::GameCore(plat::ClockSource* ticks) : clock_(std::make_unique<CLmClock>(ticks)) {}

GameCore::~GameCore() {
  UnloadAll();
  SweepUnloaded();
  // Parameters of messages still posted belong to their senders.
  posted_.clear();
}

void GameCore::SetDefaultProperties() {
  static const std::pair<int, int> ints[] = {
      {3, 22}, {4, 16}, {5, 14}, {6, 12}, {7, 40}, {8, 0xFFFFFF},
      {9, 0x8000}, {10, 0}, {11, 0xFF0080}, {16, 0}, {17, 19840388},
  };
  static const char* const strings[] = {
      "ScrollBar_VertBack",  "ScrollBar_VertBtn",     "ScrollBar_VertPattern",
      "ScrollBar_VertUpBtn", "ScrollBar_VertDownBtn", "ScrollBar_HorzBack",
      "ScrollBar_HorzBtn",   "ScrollBar_HorzPattern", "ScrollBar_HorzLeftBtn",
      "ScrollBar_HorzRightBtn",
  };
  for (const auto& [id, value] : ints) SetIntProperty(id, value);
  for (int i = 0; i < 10; ++i) SetStringProperty(22 + i, strings[i]);
}

void GameCore::Attach(LmWindowHandle hwnd) {
  SetDefaultProperties();
  hwnd_ = hwnd;
  StartRunLog();
  WriteRunLog("LumetraVesion:%f", 1.0);
  WriteRunLog("LumetraLastBulid:<%s>,<%s>", __DATE__, __TIME__);
}

int GameCore::GetIntProperty(int id) const {
  auto it = intProps_.find(id);
  return it == intProps_.end() ? -1 : it->second;
}

const char* GameCore::GetStringProperty(int id) const {
  auto it = stringProps_.find(id);
  return it == stringProps_.end() ? nullptr : it->second.c_str();
}

std::uint32_t GameCore::Now() { return clock_ ? static_cast<std::uint32_t>(clock_->Now()) : 0; }

// ---- loading and unloading modules ------------------------------------------------------------

CLmModule* GameCore::GetModule(int id) {
  for (Node& node : modules_)
    if (!node.unloaded && node.module->GetId() == id) return node.module;
  return nullptr;
}

std::size_t GameCore::ModuleCount() const {
  std::size_t n = 0;
  for (const Node& node : modules_) n += node.unloaded ? 0 : 1;
  return n;
}

int GameCore::LoadModule(CLmModule* module, bool start, bool protect) {
  if (!module) return LUMETRA_RETURN_MODULE_INITIAL_FAILD;
  int id = module->GetId();
  if (GetModule(id)) {
    if (!Report(kLmErrAlreadyLoaded, reinterpret_cast<LmParam>(&id)))
      WriteDailyLog("GameCore::LoadModule---->LUMETRA_RETURN_MODULE_CRASH");
    delete module;
    return LUMETRA_RETURN_MODULE_CRASH;
  }
  module->AttachCore(this);
  if (!(module->GetFlags() & kModuleSkipInit) && !module->Init()) {
    if (!Report(kLmErrInitFailed, reinterpret_cast<LmParam>(&id))) {
      WriteDailyLog("GameCore::LoadModule---->LUMETRA_RETURN_MODULE_INITIAL_FAILD");
      WriteDailyLog("ErrorModule%s", module->GetName());
    }
    delete module;
    return LUMETRA_RETURN_MODULE_INITIAL_FAILD;
  }
  if (start) module->Start();
  module->SetProtected(protect);
  modules_.push_back(Node{module});
  return LUMETRA_RETURN_OK;
}

int GameCore::UnloadModule(int id) {
  for (auto it = modules_.begin(); it != modules_.end(); ++it) {
    if (it->unloaded || it->module->GetId() != id) continue;
    CLmModule* module = it->module;
    bool last = module->Release() <= 0;
    if (last) module->Uninit();
    if (runDepth_ > 0) {
      // The module may be the one whose handler asked for this: it goes when the tick ends.
      it->unloaded = true;
      it->destroy = last;
    } else {
      modules_.erase(it);
      if (last) delete module;
    }
    return LUMETRA_RETURN_OK;
  }
  return LUMETRA_RETURN_MODULE_NOT_FOUND;
}

void GameCore::UnloadAll() {
  for (;;) {
    auto it = modules_.begin();
    while (it != modules_.end() && it->unloaded) ++it;
    if (it == modules_.end()) return;
    UnloadModule(it->module->GetId());
  }
}

void GameCore::SweepUnloaded() {
  for (auto it = modules_.begin(); it != modules_.end();) {
    if (it->unloaded) {
      if (it->destroy) delete it->module;
      it = modules_.erase(it);
    } else {
      ++it;
    }
  }
}

// ---- messages and core commands ---------------------------------------------------------------

int GameCore::SendModuleMessage(int target, int code, LmParam param1, LmParam param2) {
  if (target == kLmCoreId) {
    ExecuteCoreCommand(code, param1, param2);
    return 1;
  }
  CLmModule* module = GetModule(target);
  if (!module) return 0;
  return module->OnModuleMessage(code, param1, param2) == LUMETRA_RETURN_OK ? 1 : 0;
}

int GameCore::PostModuleMessage(int target, int code, LmParam param1, LmParam param2) {
  Lock();
  if (target == kLmErrorModuleId && !GetModule(target)) {
    // Nobody will ever collect it: kept, it would lie in the posted list for good and every
    // module would walk past it on every tick. Reporters log their own texts first.
  } else {
    EngineMessage message;
    posted_.push_back(MakeEngineMessage(message, target, code, param1, param2));
  }
  int length = static_cast<int>(posted_.size());
  Unlock();
  return length;
}

int GameCore::ExecuteCoreCommand(int code, LmParam param1, LmParam /*param2*/) {
  switch (code) {
    case kLmCmdStartModule:
    case kLmCmdStopModule: {
      if (!param1) return 0;
      CLmModule* module = GetModule(*reinterpret_cast<const int*>(param1));
      if (!module) return 0;
      if (code == kLmCmdStartModule) {
        module->Start();
      } else {
        module->Stop();
      }
      return 1;
    }
    case kLmCmdLoadModule:
      return LoadModule(reinterpret_cast<CLmModule*>(param1), false, true);
    case kLmCmdUnloadModule:
      if (!param1) return LUMETRA_RETURN_MODULE_NOT_FOUND;
      return UnloadModule(*reinterpret_cast<const int*>(param1));
    default:
      return code - kLmCmdStartModule;
  }
}

// ---- the tick ---------------------------------------------------------------------------------

void GameCore::TickModule(CLmModule* module, std::uint32_t now) {
  module->CollectMessages(posted_);
  module->Tick(now);
}

void GameCore::Run() {
  Lock();
  ++runDepth_;
  // An unprotected module's exception leaves Run; the lock and the depth are given back on the way.
  struct Leave {
    GameCore* core;
    bool done = false;
    ~Leave() {
      if (done) return;
      if (--core->runDepth_ == 0) core->SweepUnloaded();
      core->Unlock();
    }
  } leave{this};
  const std::uint32_t now = Now();
  // Nodes stay in the list while the tick runs (an unload only marks them), and a module loaded
  // during the tick is appended and ticked in it.
  for (auto it = modules_.begin(); it != modules_.end(); ++it) {
    if (it->unloaded) continue;
    CLmModule* module = it->module;
    if (!module->IsProtected()) {
      TickModule(module, now);
      continue;
    }
    try {
      TickModule(module, now);
    } catch (...) {
      module->Stop();
      int id = module->GetId();
      if (!Report(kLmErrModuleFault, reinterpret_cast<LmParam>(&id))) {
        char text[256];
        std::snprintf(text, sizeof text, "模块:<%s>因故障关闭!", module->GetName());
        std::string shown(text, plat::GbkCutLength(text, 255));
        WriteDailyLog("%s", shown.c_str());
        crashTexts_.push_back(std::move(shown));
      }
    }
  }
  for (auto it = posted_.begin(); it != posted_.end();) {
    if (it->target == kLmCoreId) {
      EngineMessage command = *it;
      it = posted_.erase(it);
      ExecuteCoreCommand(command.code, command.param1, command.param2);
    } else {
      ++it;
    }
  }
  std::vector<std::string> texts;
  leave.done = true;
  if (--runDepth_ == 0) {
    SweepUnloaded();
    texts.swap(crashTexts_);
  }
  Unlock();
  // The box is modal: shown inside the tick it would let the timer run the tick again under it.
  for (const std::string& text : texts) LmMessageBox(text, "", 0);
}
