#include "Media.h"

namespace player {

FilterGraphPtr MakeFilterGraph(const char* source, const std::string& sourceArguments, const char* sink,
                               const std::string& filters, AVFilterContext*& input, AVFilterContext*& output) {
    FilterGraphPtr graph(avfilter_graph_alloc());
    if (!graph) return nullptr;
    // The filters run on the decoder's thread, which is the player's thread
    // for that stream: no threads of their own.
    graph->nb_threads = 1;
    input = output = nullptr;
    if (avfilter_graph_create_filter(&input, avfilter_get_by_name(source), "in", sourceArguments.c_str(), nullptr,
                                     graph.get()) < 0 ||
        avfilter_graph_create_filter(&output, avfilter_get_by_name(sink), "out", nullptr, nullptr, graph.get()) < 0)
        return nullptr;
    // The text's open input is fed by the source, its open output feeds the
    // sink.
    FilterInOutPtr outputs(avfilter_inout_alloc());
    FilterInOutPtr inputs(avfilter_inout_alloc());
    if (!outputs || !inputs) return nullptr;
    outputs->name = av_strdup("in");
    outputs->filter_ctx = input;
    inputs->name = av_strdup("out");
    inputs->filter_ctx = output;
    AVFilterInOut* openInputs = inputs.release();
    AVFilterInOut* openOutputs = outputs.release();
    const int parsed = avfilter_graph_parse_ptr(graph.get(), filters.c_str(), &openInputs, &openOutputs, nullptr);
    avfilter_inout_free(&openInputs);
    avfilter_inout_free(&openOutputs);
    if (parsed < 0 || avfilter_graph_config(graph.get(), nullptr) < 0) return nullptr;
    return graph;
}

}  // namespace player
