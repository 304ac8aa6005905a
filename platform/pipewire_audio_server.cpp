#include "platform/pipewire_audio_server.h"

#include "platform/pipewire_stereo_format.h"

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <pipewire/data-loop.h>
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <pthread.h>
#include <spa/node/io.h>
#include <spa/utils/json.h>
#include <string>
#include <utility>

// The event tables below name only the events this adapter handles; the rest stay empty on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace {

// A graph operation that takes longer than this means the server is stuck or gone. The window's thread
// waits for start, so the first wait that runs out marks the connection lost and the later ones fail at
// once: a server that stops answering costs a start about this much in all (teardown never waits for it).
constexpr int64_t replyTimeoutNs = SPA_NSEC_PER_SEC;

// A capture stream that streams but gets no cycle for this long has a server that stopped answering (stopped,
// hung) without going away: nothing else would tell, and the take would go on for ever. A graph that moves
// the stream to another driver, changes its rate or resumes a device pauses it for far less.
constexpr uint64_t stallTimeoutNs = 2 * SPA_NSEC_PER_SEC;
// How often the PipeWire loop looks at the cycle count; a stall is noticed within this much of its timeout.
constexpr uint64_t stallCheckNs = SPA_NSEC_PER_SEC / 4;

// Frames per graph cycle that the capture asks for: a recorder has no use for a short one, and the graph
// runs at the shortest any node asks for, so a long one costs the other streams nothing while it halves the
// wake-ups of the default.
constexpr uint32_t recordingQuantum = 2048;

// The keys that name a stream, most telling first: its Flatpak app id, its own id, its binary, its name.
constexpr const char* identityKeys[] = {"pipewire.access.portal.app_id", "application.id",
                                        "application.process.binary", "application.name"};
constexpr const char* pidKeys[] = {"application.process.id", "pipewire.sec.pid"};

template <class T, auto destroy> struct Destroyer {
    void operator()(T* p) const { destroy(p); }
};
using ThreadLoopPtr = std::unique_ptr<pw_thread_loop, Destroyer<pw_thread_loop, pw_thread_loop_destroy>>;
using ContextPtr = std::unique_ptr<pw_context, Destroyer<pw_context, pw_context_destroy>>;
using CorePtr = std::unique_ptr<pw_core, Destroyer<pw_core, pw_core_disconnect>>;
using ProxyPtr = std::unique_ptr<pw_proxy, Destroyer<pw_proxy, pw_proxy_destroy>>;

// Holds the thread loop's lock for a scope.
class LoopLock {
  public:
    explicit LoopLock(pw_thread_loop* loop) : loop_(loop) { pw_thread_loop_lock(loop_); }
    ~LoopLock() { pw_thread_loop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

  private:
    pw_thread_loop* loop_;
};

using Props = std::map<std::string, std::string>;

void copyProps(const spa_dict* dict, Props& into) {
    if (!dict) return;
    const spa_dict_item* item;
    spa_dict_for_each(item, dict) if (item->value) into[item->key] = item->value;
}

std::string propOf(const spa_dict* dict, const char* key) {
    const char* value = dict ? spa_dict_lookup(dict, key) : nullptr;
    return value ? value : "";
}

uint32_t idOf(const spa_dict* dict, const char* key) {
    const char* value = dict ? spa_dict_lookup(dict, key) : nullptr;
    uint32_t id = SPA_ID_INVALID;
    if (!value || !spa_atou32(value, &id, 10)) return SPA_ID_INVALID;
    return id;
}

// The "name" member of a metadata value such as {"name":"alsa_output.pci"}; empty when there is none.
std::string jsonName(const char* value) {
    if (!value) return "";
    spa_json outer, object;
    spa_json_init(&outer, value, std::strlen(value));
    if (spa_json_enter_object(&outer, &object) <= 0) return "";
    char key[64];
    while (spa_json_get_string(&object, key, sizeof key) > 0) {
        if (std::strcmp(key, "name") == 0) {
            char name[1024];
            return spa_json_get_string(&object, name, sizeof name) > 0 ? name : "";
        }
        const char* skipped;
        if (spa_json_next(&object, &skipped) <= 0) break;
    }
    return "";
}

// A rate from the settings metadata, such as "44100"; 0 when it is cleared or is no number.
uint32_t rateOf(const char* value) {
    uint32_t sampleRate = 0;
    if (!value || !spa_atou32(value, &sampleRate, 10)) return 0;
    return sampleRate;
}

// Which side of the capture stream a channel of a playing stream feeds.
enum class Side { left, right, both, none };
Side sideOf(const std::string& channel) {
    if (channel == "LFE") return Side::none;
    if (channel == "FL" || channel == "RL" || channel == "SL") return Side::left;
    if (channel == "FR" || channel == "RR" || channel == "SR") return Side::right;
    return Side::both; // mono, centre and anything unnamed
}

} // namespace

struct PipeWireGraph;

// The capture stream and everything its real-time callback reads. Those fields are fixed before the stream
// connects and stay valid until the destructor has made the stream inactive, disconnected it and destroyed
// it, so that a take may end while the callback is at work: the callback never reads a holder that teardown
// clears. Main with the loop lock held, or PipeWire loop.
struct CaptureStream {
    CaptureStream(PipeWireGraph& graph, CaptureInput& input, pw_stream* stream, uint32_t samplesPerFrame,
                  uint32_t frameRate)
        : graph(graph), input(input), stream(stream), samplesPerFrame(samplesPerFrame), frameRate(frameRate) {
    }
    ~CaptureStream();
    CaptureStream(const CaptureStream&) = delete;
    CaptureStream& operator=(const CaptureStream&) = delete;

    // The first failure of a take is the one that broke it; it goes to the input once.
    void fail(int status);
    // Whether the graph has stopped cycling the stream for longer than a graph that answers ever does;
    // `checks` is how many check intervals passed since the last call.
    void checkForStall(uint64_t checks);
    // Real-time: the frames the graph's clock moved on since the last cycle that brought this stream a
    // buffer, beyond that cycle's own length; 0 on the first cycle and after the graph changed its driver.
    int64_t framesMissed();

    PipeWireGraph& graph;
    CaptureInput& input;
    pw_stream* const stream;
    const uint32_t samplesPerFrame; // interleaved samples per frame in each block the callback gets
    const uint32_t frameRate;       // of the frames the callback gets
    spa_hook listener{};
    std::map<std::string, uint32_t> inputPorts; // channel -> port id
    int error = 0;
    bool closing = false;   // our own teardown: the states it passes through are no failure
    bool streaming = false; // the server has set the stream running: cycles are due
    // The one field the real-time callback writes: one more each cycle, whether or not the take waits for
    // sound, so that the PipeWire loop can tell a quiet graph from one that stopped.
    std::atomic<uint64_t> cycles{0};
    // The graph's clock for this stream, set by the PipeWire loop, read by the real-time callback.
    std::atomic<const spa_io_position*> position{nullptr};
    // Real-time only: where the next cycle's clock begins when the stream misses none.
    uint32_t clockId = SPA_ID_INVALID;
    uint64_t nextClockPosition = 0;
    uint64_t cyclesSeen = 0;    // `cycles` at the last check
    uint64_t stalledChecks = 0; // check intervals since `cycles` last moved while streaming
    spa_source* stallTimer = nullptr;
};

struct PipeWireGraph {
    struct Client {
        PipeWireGraph* graph = nullptr;
        uint32_t id = SPA_ID_INVALID;
        ProxyPtr proxy;
        spa_hook listener{};
        Props props;
        bool infoSeen = false;
    };
    struct Node {
        PipeWireGraph* graph = nullptr;
        uint32_t id = SPA_ID_INVALID;
        uint32_t clientId = SPA_ID_INVALID;
        ProxyPtr proxy;
        spa_hook listener{};
        Props props;
        bool infoSeen = false;
        bool decided = false; // the watcher has chosen whether to capture it
        bool captured = false;
    };
    struct Port {
        uint32_t nodeId;
        bool output;
        std::string channel;
    };
    struct Link {
        uint32_t outputPort;
        ProxyPtr proxy;
        spa_hook listener{};
        int error = 0;
    };

    // Set-up order; members are destroyed in reverse.
    ThreadLoopPtr loop;
    ContextPtr context;
    CorePtr core;
    spa_hook coreListener{};
    ProxyPtr registry;
    spa_hook registryListener{};
    ProxyPtr defaultMetadata;
    spa_hook defaultListener{};
    ProxyPtr settingsMetadata;
    spa_hook settingsListener{};
    std::map<uint32_t, std::unique_ptr<Client>> clients;
    std::map<uint32_t, std::unique_ptr<Node>> nodes;
    std::map<uint32_t, Port> ports;
    std::map<uint32_t, std::string> sinks; // node id -> node.name
    std::string defaultSink;
    uint32_t clockRate = 0;  // the graph's rate, from the settings
    uint32_t forcedRate = 0; // a rate the user forced on the graph, 0 when none

    std::unique_ptr<CaptureStream> capture;
    std::vector<std::unique_ptr<Link>> links;
    std::function<bool(const AudioProcess&)> wanted;

    int syncSeq = 0;
    bool synced = false;
    // -EPIPE when the server went away, -ETIMEDOUT when it stopped answering; 0 while it answers.
    int lost = 0;

    // All below: PipeWire loop, or main with the loop lock held.
    int roundTrip();
    int waitUntil(const std::function<bool()>& done);
    void dropConnection();
    bool ready(const Node& node) const;
    AudioProcess processOf(const Node& node) const;
    void decide(Node& node);
    void linkPort(uint32_t portId, const Port& port);
    void unlinkPort(uint32_t portId);
};

// ---- core: PipeWire loop

static void onCoreDone(void* userData, uint32_t id, int seq) {
    auto* d = static_cast<PipeWireGraph*>(userData);
    if (id != PW_ID_CORE || seq != d->syncSeq) return;
    d->synced = true;
    pw_thread_loop_signal(d->loop.get(), false);
}

static void onCoreError(void* userData, uint32_t id, int, int res, const char*) {
    auto* d = static_cast<PipeWireGraph*>(userData);
    if (id != PW_ID_CORE || res != -EPIPE) return;
    d->lost = -EPIPE;
    if (d->capture) d->capture->fail(-EPIPE);
    pw_thread_loop_signal(d->loop.get(), false);
}

static const pw_core_events coreEvents = {
    .version = PW_VERSION_CORE_EVENTS,
    .done = onCoreDone,
    .error = onCoreError,
};

// ---- clients and nodes: PipeWire loop

static void onClientInfo(void* userData, const pw_client_info* info) {
    auto* client = static_cast<PipeWireGraph::Client*>(userData);
    copyProps(info->props, client->props);
    client->infoSeen = true;
    // Its streams may have been waiting for it to say who it is.
    for (auto& [id, node] : client->graph->nodes)
        if (node->clientId == client->id) client->graph->decide(*node);
}

static const pw_client_events clientEvents = {
    .version = PW_VERSION_CLIENT_EVENTS,
    .info = onClientInfo,
};

static void onNodeInfo(void* userData, const pw_node_info* info) {
    auto* node = static_cast<PipeWireGraph::Node*>(userData);
    copyProps(info->props, node->props);
    node->infoSeen = true;
    node->graph->decide(*node);
}

static const pw_node_events nodeEvents = {
    .version = PW_VERSION_NODE_EVENTS,
    .info = onNodeInfo,
};

static void onLinkError(void* userData, int, int res, const char*) {
    static_cast<PipeWireGraph::Link*>(userData)->error = res;
}

static const pw_proxy_events linkEvents = {
    .version = PW_VERSION_PROXY_EVENTS,
    .error = onLinkError,
};

// Each metadata object has a handler of its own: a null key clears only what that object said.
static int onDefaultProperty(void* userData, uint32_t subject, const char* key, const char*,
                             const char* value) {
    auto* d = static_cast<PipeWireGraph*>(userData);
    if (subject == PW_ID_CORE && (!key || std::strcmp(key, "default.audio.sink") == 0))
        d->defaultSink = jsonName(value);
    return 0;
}

static const pw_metadata_events defaultEvents = {
    .version = PW_VERSION_METADATA_EVENTS,
    .property = onDefaultProperty,
};

static int onSettingsProperty(void* userData, uint32_t subject, const char* key, const char*,
                              const char* value) {
    auto* d = static_cast<PipeWireGraph*>(userData);
    if (subject != PW_ID_CORE) return 0;
    if (!key || std::strcmp(key, "clock.rate") == 0) d->clockRate = rateOf(value);
    if (!key || std::strcmp(key, "clock.force-rate") == 0) d->forcedRate = rateOf(value);
    return 0;
}

static const pw_metadata_events settingsEvents = {
    .version = PW_VERSION_METADATA_EVENTS,
    .property = onSettingsProperty,
};

// ---- registry: PipeWire loop

static void onGlobal(void* userData, uint32_t id, uint32_t, const char* type, uint32_t,
                     const spa_dict* props) {
    auto* d = static_cast<PipeWireGraph*>(userData);
    auto* registry = reinterpret_cast<pw_registry*>(d->registry.get());
    if (std::strcmp(type, PW_TYPE_INTERFACE_Node) == 0) {
        const std::string mediaClass = propOf(props, PW_KEY_MEDIA_CLASS);
        if (mediaClass.starts_with("Audio/Sink") || mediaClass.starts_with("Audio/Duplex"))
            d->sinks[id] = propOf(props, PW_KEY_NODE_NAME);
        if (mediaClass != "Stream/Output/Audio") return;
        auto node = std::make_unique<PipeWireGraph::Node>();
        node->graph = d;
        node->id = id;
        node->clientId = idOf(props, PW_KEY_CLIENT_ID);
        node->proxy.reset(static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, PW_VERSION_NODE, 0)));
        if (!node->proxy) return;
        pw_node_add_listener(reinterpret_cast<pw_node*>(node->proxy.get()), &node->listener, &nodeEvents,
                             node.get());
        d->nodes[id] = std::move(node);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Port) == 0) {
        const PipeWireGraph::Port port{idOf(props, PW_KEY_NODE_ID),
                                       propOf(props, PW_KEY_PORT_DIRECTION) == "out",
                                       propOf(props, PW_KEY_AUDIO_CHANNEL)};
        d->ports[id] = port;
        if (port.output) d->linkPort(id, port);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        auto client = std::make_unique<PipeWireGraph::Client>();
        client->graph = d;
        client->id = id;
        client->proxy.reset(
            static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, PW_VERSION_CLIENT, 0)));
        if (!client->proxy) return;
        pw_client_add_listener(reinterpret_cast<pw_client*>(client->proxy.get()), &client->listener,
                               &clientEvents, client.get());
        d->clients[id] = std::move(client);
    } else if (std::strcmp(type, PW_TYPE_INTERFACE_Metadata) == 0) {
        const std::string name = propOf(props, PW_KEY_METADATA_NAME);
        const bool isDefault = name == "default", isSettings = name == "settings";
        ProxyPtr& proxy = isDefault ? d->defaultMetadata : d->settingsMetadata;
        if ((!isDefault && !isSettings) || proxy) return;
        proxy.reset(static_cast<pw_proxy*>(pw_registry_bind(registry, id, type, PW_VERSION_METADATA, 0)));
        if (proxy)
            pw_metadata_add_listener(reinterpret_cast<pw_metadata*>(proxy.get()),
                                     isDefault ? &d->defaultListener : &d->settingsListener,
                                     isDefault ? &defaultEvents : &settingsEvents, d);
    }
    pw_thread_loop_signal(d->loop.get(), false);
}

static void onGlobalRemove(void* userData, uint32_t id) {
    auto* d = static_cast<PipeWireGraph*>(userData);
    if (d->ports.erase(id)) d->unlinkPort(id);
    d->nodes.erase(id);
    d->clients.erase(id);
    d->sinks.erase(id);
}

static const pw_registry_events registryEvents = {
    .version = PW_VERSION_REGISTRY_EVENTS,
    .global = onGlobal,
    .global_remove = onGlobalRemove,
};

// ---- capture stream

// PipeWire loop, or main during our own teardown. A stream that the server removes, or that fails, ends
// the take as surely as a lost server.
static void onStreamStateChanged(void* userData, pw_stream_state, pw_stream_state state, const char*) {
    auto* capture = static_cast<CaptureStream*>(userData);
    capture->streaming = state == PW_STREAM_STATE_STREAMING;
    if (!capture->closing && state == PW_STREAM_STATE_ERROR) capture->fail(-EIO);
    if (!capture->closing && state == PW_STREAM_STATE_UNCONNECTED) capture->fail(-ENOTCONN);
    pw_thread_loop_signal(capture->graph.loop.get(), false);
}

// PipeWire loop: the graph hands the stream its clock, again when the stream moves to another driver.
static void onStreamIoChanged(void* userData, uint32_t id, void* area, uint32_t size) {
    if (id != SPA_IO_Position) return;
    const bool whole = area && size >= sizeof(spa_io_position);
    static_cast<CaptureStream*>(userData)->position.store(
        whole ? static_cast<const spa_io_position*>(area) : nullptr, std::memory_order_release);
}

// Real-time: hands the buffer's blocks to the input as they lie, and gives the buffer back. Cycles the
// process missed (it was stopped, or too late) go before them as lost frames, so the take keeps time.
static void onStreamProcess(void* userData) {
    auto* capture = static_cast<CaptureStream*>(userData);
    pw_buffer* buffer = pw_stream_dequeue_buffer(capture->stream);
    // A cycle without a buffer is one the next cycle counts as missed.
    if (!buffer) return;
    if (const int64_t missed = capture->framesMissed(); missed > 0) capture->input.lost(missed);
    constexpr uint32_t maxBlocks = 16;
    InputBuffer blocks[maxBlocks];
    const spa_buffer* spa = buffer->buffer;
    const uint32_t count = std::min(spa->n_datas, maxBlocks);
    const uint32_t channels = capture->samplesPerFrame;
    for (uint32_t i = 0; i < count; ++i) {
        const spa_data& data = spa->datas[i];
        if (!data.data || !data.chunk) {
            blocks[i] = {};
            continue;
        }
        const uint32_t offset = std::min(data.chunk->offset, data.maxsize);
        blocks[i] = {reinterpret_cast<const float*>(static_cast<const uint8_t*>(data.data) + offset),
                     std::min(data.chunk->size, data.maxsize - offset), channels};
    }
    capture->input.process(std::span<const InputBuffer>(blocks, count));
    pw_stream_queue_buffer(capture->stream, buffer);
    capture->cycles.fetch_add(1, std::memory_order_relaxed);
}

static const pw_stream_events streamEvents = {
    .version = PW_VERSION_STREAM_EVENTS,
    .state_changed = onStreamStateChanged,
    .io_changed = onStreamIoChanged,
    .process = onStreamProcess,
};

// PipeWire loop.
static void onStallTimer(void* userData, uint64_t expirations) {
    static_cast<CaptureStream*>(userData)->checkForStall(expirations);
}

CaptureStream::~CaptureStream() {
    closing = true;
    if (stallTimer) pw_loop_destroy_source(pw_thread_loop_get_loop(graph.loop.get()), stallTimer);
    // Inactive first, then off the real-time thread (disconnecting waits for that), and only then gone.
    pw_stream_set_active(stream, false);
    pw_stream_disconnect(stream);
    pw_stream_destroy(stream);
}

void CaptureStream::fail(int status) {
    if (error != 0) return;
    error = status;
    input.fail(status);
}

void CaptureStream::checkForStall(uint64_t checks) {
    const uint64_t count = cycles.load(std::memory_order_relaxed);
    if (!streaming || count != cyclesSeen) {
        cyclesSeen = count;
        stalledChecks = 0;
        return;
    }
    stalledChecks += checks;
    if (stalledChecks * stallCheckNs >= stallTimeoutNs) fail(-ETIMEDOUT);
}

int64_t CaptureStream::framesMissed() {
    const spa_io_position* graphPosition = position.load(std::memory_order_acquire);
    if (!graphPosition) {
        clockId = SPA_ID_INVALID;
        return 0;
    }
    const spa_io_clock& clock = graphPosition->clock;
    // Another driver has a clock of its own: its position says nothing about the one before.
    const bool sameClock = clock.id == clockId && clockId != SPA_ID_INVALID;
    const uint64_t expected = nextClockPosition;
    clockId = clock.id;
    nextClockPosition = clock.position + clock.duration;
    if (!sameClock || clock.position <= expected || clock.rate.denom == 0) return 0;
    const double seconds = static_cast<double>(clock.position - expected) * clock.rate.num / clock.rate.denom;
    return std::llround(seconds * frameRate);
}

// ---- Data helpers: PipeWire loop, or main with the lock held

int PipeWireGraph::waitUntil(const std::function<bool()>& done) {
    timespec deadline{};
    pw_thread_loop_get_time(loop.get(), &deadline, replyTimeoutNs);
    while (!done()) {
        if (lost != 0) return lost;
        if (pw_thread_loop_timed_wait_full(loop.get(), &deadline) != 0) lost = -ETIMEDOUT;
    }
    return 0;
}

int PipeWireGraph::roundTrip() {
    synced = false;
    syncSeq = pw_core_sync(core.get(), PW_ID_CORE, syncSeq);
    return waitUntil([this] { return synced; });
}

void PipeWireGraph::dropConnection() {
    capture.reset();
    links.clear();
    defaultMetadata.reset();
    settingsMetadata.reset();
    nodes.clear();
    clients.clear();
    ports.clear();
    sinks.clear();
    defaultSink.clear();
    clockRate = forcedRate = 0;
    registry.reset();
    core.reset();
    lost = 0;
}

bool PipeWireGraph::ready(const Node& node) const {
    if (!node.infoSeen) return false;
    const auto client = clients.find(node.clientId);
    return client == clients.end() || client->second->infoSeen;
}

AudioProcess PipeWireGraph::processOf(const Node& node) const {
    const auto client = clients.find(node.clientId);
    const auto lookup = [&](const char* key) -> std::string {
        if (const auto it = node.props.find(key); it != node.props.end() && !it->second.empty())
            return it->second;
        if (client == clients.end()) return "";
        const auto it = client->second->props.find(key);
        return it == client->second->props.end() ? "" : it->second;
    };
    AudioProcess process{node.id, "", 0};
    for (const char* key : identityKeys)
        if (process.appId = lookup(key); !process.appId.empty()) break;
    for (const char* key : pidKeys)
        if (const std::string pid = lookup(key); !pid.empty()) {
            process.pid = std::strtoll(pid.c_str(), nullptr, 10);
            break;
        }
    process.name = lookup(PW_KEY_APP_NAME);
    process.binary = lookup(PW_KEY_APP_PROCESS_BINARY);
    return process;
}

void PipeWireGraph::decide(Node& node) {
    if (!wanted || node.decided || node.captured || !ready(node)) return;
    node.decided = true;
    if (!wanted(processOf(node))) return;
    node.captured = true;
    for (const auto& [portId, port] : ports)
        if (port.output && port.nodeId == node.id) linkPort(portId, port);
}

void PipeWireGraph::linkPort(uint32_t portId, const Port& port) {
    const auto node = nodes.find(port.nodeId);
    if (!capture || node == nodes.end() || !node->second->captured) return;
    const Side side = sideOf(port.channel);
    for (const auto& [channel, inputPort] : capture->inputPorts) {
        const bool feeds = side == Side::both || (side == Side::left && channel == "FL") ||
                           (side == Side::right && channel == "FR");
        if (!feeds) continue;
        pw_properties* props = pw_properties_new("object.linger", "false", nullptr);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_NODE, "%u", port.nodeId);
        pw_properties_setf(props, PW_KEY_LINK_OUTPUT_PORT, "%u", portId);
        pw_properties_setf(props, PW_KEY_LINK_INPUT_NODE, "%u", pw_stream_get_node_id(capture->stream));
        pw_properties_setf(props, PW_KEY_LINK_INPUT_PORT, "%u", inputPort);
        auto link = std::make_unique<Link>();
        link->outputPort = portId;
        link->proxy.reset(static_cast<pw_proxy*>(pw_core_create_object(
            core.get(), "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0)));
        pw_properties_free(props);
        if (!link->proxy) continue;
        pw_proxy_add_listener(link->proxy.get(), &link->listener, &linkEvents, link.get());
        links.push_back(std::move(link));
    }
}

void PipeWireGraph::unlinkPort(uint32_t portId) {
    std::erase_if(links, [&](const std::unique_ptr<Link>& link) { return link->outputPort == portId; });
}

// ---- the interface: main

namespace {
// Real-time priority for the capture's data thread, as PipeWire's own tools have it: their configuration
// loads the real-time module, which uses the scheduler directly where the process may, RTKit otherwise, and
// leaves the thread at normal priority when neither is there. Without that configuration, the ordinary one.
pw_context* newContext(pw_loop* loop) {
    if (pw_context* context =
            pw_context_new(loop, pw_properties_new(PW_KEY_CONFIG_NAME, "client-rt.conf", nullptr), 0))
        return context;
    return pw_context_new(loop, nullptr, 0);
}
} // namespace

PipeWireAudioServer::PipeWireAudioServer() : d_(std::make_unique<PipeWireGraph>()) {
    pw_init(nullptr, nullptr);
    // The program reports capture failures itself, as statuses; the diagnostic modes keep standard error
    // empty. PIPEWIRE_DEBUG still turns the library's own log on.
    if (!std::getenv("PIPEWIRE_DEBUG")) pw_log_set_level(SPA_LOG_LEVEL_NONE);
    d_->loop.reset(pw_thread_loop_new("capture-graph", nullptr));
    if (!d_->loop) return;
    d_->context.reset(newContext(pw_thread_loop_get_loop(d_->loop.get())));
    if (!d_->context) return;
    // The context's data thread runs the capture callback; PipeWire leaves it without a name of its own.
    if (pw_data_loop* data = pw_context_get_data_loop(d_->context.get()))
        if (spa_thread* thread = pw_data_loop_get_thread(data))
            pthread_setname_np(reinterpret_cast<pthread_t>(thread), "capture-rt");
    pw_thread_loop_start(d_->loop.get());
}

PipeWireAudioServer::~PipeWireAudioServer() {
    if (!d_->loop) return;
    // With the loop stopped no callback runs any more, so the holders can go in reverse order.
    pw_thread_loop_stop(d_->loop.get());
    d_->dropConnection();
}

int PipeWireAudioServer::connect() {
    if (!d_->context) return -ENOMEM;
    LoopLock lock(d_->loop.get());
    if (d_->core && d_->lost == 0) return 0;
    d_->dropConnection();
    d_->core.reset(pw_context_connect(d_->context.get(), nullptr, 0));
    if (!d_->core) return errno > 0 ? -errno : -ECONNREFUSED;
    pw_core_add_listener(d_->core.get(), &d_->coreListener, &coreEvents, d_.get());
    d_->registry.reset(
        reinterpret_cast<pw_proxy*>(pw_core_get_registry(d_->core.get(), PW_VERSION_REGISTRY, 0)));
    pw_registry_add_listener(reinterpret_cast<pw_registry*>(d_->registry.get()), &d_->registryListener,
                             &registryEvents, d_.get());
    // The first round trip brings the globals, the second what the bound objects report about themselves.
    int status = d_->roundTrip();
    if (status == 0) status = d_->roundTrip();
    if (status != 0) d_->dropConnection();
    return status;
}

bool PipeWireAudioServer::hasDefaultSink() {
    LoopLock lock(d_->loop.get());
    if (!d_->core || d_->roundTrip() != 0 || d_->defaultSink.empty()) return false;
    for (const auto& [id, name] : d_->sinks)
        if (name == d_->defaultSink) return true;
    return false;
}

std::vector<AudioProcess> PipeWireAudioServer::outputStreams() {
    LoopLock lock(d_->loop.get());
    if (!d_->core || d_->roundTrip() != 0 || d_->roundTrip() != 0) return {};
    std::vector<AudioProcess> streams;
    for (const auto& [id, node] : d_->nodes)
        if (node->infoSeen) streams.push_back(d_->processOf(*node));
    return streams;
}

int PipeWireAudioServer::openCapture(CaptureInput& input, CaptureFormat& format) {
    LoopLock lock(d_->loop.get());
    if (!d_->core) return -ENOTCONN;
    d_->capture.reset();
    // F32 stereo interleaved at the graph's own rate, the rate the sink mixes at, so the capture adds no
    // resampling of its own (a player at another rate is resampled by the graph before the sink, as it is
    // for the speakers). The format is fixed here: the stream's converter delivers exactly this.
    const uint32_t sampleRate = d_->forcedRate ? d_->forcedRate : d_->clockRate ? d_->clockRate : 48000;
    pw_properties* props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Audio", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE,
                          "Production", PW_KEY_NODE_NAME, "tidemark-capture", PW_KEY_NODE_AUTOCONNECT,
                          "false", PW_KEY_NODE_ALWAYS_PROCESS, "true", nullptr);
    pw_properties_setf(props, PW_KEY_NODE_LATENCY, "%u/%u", recordingQuantum, sampleRate);
    pw_stream* stream = pw_stream_new(d_->core.get(), "Tidemark capture", props);
    if (!stream) return errno > 0 ? -errno : -ENOMEM;
    d_->capture = std::make_unique<CaptureStream>(*d_, input, stream, 2, sampleRate);
    CaptureStream& capture = *d_->capture;
    pw_stream_add_listener(stream, &capture.listener, &streamEvents, &capture);
    pw_loop* loop = pw_thread_loop_get_loop(d_->loop.get());
    capture.stallTimer = pw_loop_add_timer(loop, onStallTimer, &capture);
    if (!capture.stallTimer) return errno > 0 ? -errno : -ENOMEM;
    timespec interval{0, static_cast<long>(stallCheckNs)};
    pw_loop_update_timer(loop, capture.stallTimer, &interval, &interval, false);

    PipeWireStereoFormat wantedFormat(sampleRate);
    const auto flags = static_cast<pw_stream_flags>(PW_STREAM_FLAG_MAP_BUFFERS | PW_STREAM_FLAG_RT_PROCESS |
                                                    PW_STREAM_FLAG_INACTIVE);
    if (const int status =
            pw_stream_connect(stream, PW_DIRECTION_INPUT, PW_ID_ANY, flags, wantedFormat.params(), 1);
        status < 0)
        return status;

    const int status = d_->waitUntil([&] {
        // The stream learns its node id when the server has bound it, which may come after its ports.
        const uint32_t node = pw_stream_get_node_id(stream);
        for (const auto& [portId, port] : d_->ports)
            if (!port.output && port.nodeId == node) capture.inputPorts[port.channel] = portId;
        return capture.error != 0 || (capture.inputPorts.count("FL") && capture.inputPorts.count("FR"));
    });
    if (status != 0) return status;
    if (capture.error != 0) return capture.error;
    format = {static_cast<double>(sampleRate), 2, false};
    return 0;
}

int PipeWireAudioServer::link(uint32_t streamId) {
    LoopLock lock(d_->loop.get());
    const auto node = d_->nodes.find(streamId);
    if (!d_->capture) return -ENOTCONN;
    if (node == d_->nodes.end()) return 0; // it stopped playing in the meantime: nothing to take from it
    node->second->decided = true;
    node->second->captured = true;
    for (const auto& [portId, port] : d_->ports)
        if (port.output && port.nodeId == streamId) d_->linkPort(portId, port);
    if (const int status = d_->roundTrip(); status != 0) return status;
    for (const auto& link : d_->links)
        if (link->error != 0) return link->error;
    return 0;
}

void PipeWireAudioServer::watch(std::function<bool(const AudioProcess&)> wanted) {
    LoopLock lock(d_->loop.get());
    d_->wanted = std::move(wanted);
    for (auto& [id, node] : d_->nodes) d_->decide(*node);
}

int PipeWireAudioServer::startCapture() {
    LoopLock lock(d_->loop.get());
    if (!d_->capture) return -ENOTCONN;
    return pw_stream_set_active(d_->capture->stream, true);
}

void PipeWireAudioServer::closeCapture() {
    LoopLock lock(d_->loop.get());
    d_->wanted = nullptr;
    d_->capture.reset();
    d_->links.clear();
    for (auto& [id, node] : d_->nodes) node->decided = node->captured = false;
}
