% Vexora EEG toolbox: MATLAB and GNU Octave functions for the Vexora headsets.
%
% Devices
%   vx_scan              - List the headsets in range.
%   vx_connect           - Connect to a headset (by name, address, or the first found).
%   vx_device_info       - Information, features, battery and settings of the headset.
%   vx_disconnect        - Disconnect from the headset.
%   vx_close             - Release the headset and the device SDK; unlock the MEX file.
%   vx_status            - What the gateway and the toolbox hold right now.
%
% Settings
%   vx_channel_map       - Names, kinds and units of the stream's rows; montage labels.
%   vx_set_channel       - Enable or disable electrodes, set their gain and bias.
%   vx_set_sample_rate   - Set the rate of the next stream.
%   vx_load_config       - Load the headset's stored configuration.
%
% Streaming
%   vx_start             - Start streaming.
%   vx_read              - Read the delivered samples, with a time for each.
%   vx_stop              - Stop the stream.
%
% Events and the clock
%   vx_annotate          - Mark an event with a text (now, at a host time, or on a sample).
%   vx_annotations       - The annotations, on the stream's clock and as sample positions.
%   vx_clear_annotations - Discard the annotations.
%   vx_clock             - The host's clock that events are placed with, in seconds.
%   vx_clock_fit         - How the stream's samples are tied to the host's clock.
%   vx_clock_to_sample   - The stream's sample taken at a moment of the host's clock.
%   vx_sample_to_clock   - When the stream's samples were taken, on the host's clock.
%   vx_set_link_latency  - The radio link's fixed latency the clock fit assumes.
%
% Recording
%   vx_record            - Record for a while: every sample, annotations, drops, progress.
%   vx_save              - Write a recording as EDF+, BDF+, BrainVision, EEGLAB or MAT file.
%   vx_load              - Read a recording back.
%   vx_repair            - Make a file left by a crash whole, keeping every complete record.
%   vx_plot_recording    - Plot the last seconds of a recording.
%   vx_plot_spectrum     - Plot each EEG channel's power spectrum, alpha and line marked.
%
% Rehearsing an experiment
%   vx_rehearse          - Your script against the simulated headset, with scheduled faults: a report.
%
% Signal
%   vx_signal_quality    - Check each EEG channel: amplitude, line noise, rails, flatness, drift.
%   vx_scope             - Watch the live stream: traces, verdicts, annotations, spectrum.
%
% Sharing and analysis elsewhere
%   vx_save_bids         - Write a recording into a BIDS dataset, making or extending it.
%   vx_to_eeglab         - A recording as EEGLAB's EEG structure.
%   vx_to_fieldtrip      - A recording as FieldTrip's raw data structure.
%
% The Lab Streaming Layer (liblsl, loaded when first needed)
%   vx_lsl_open          - Publish the stream and the annotations to every program of the lab.
%   vx_lsl_close         - Stop publishing.
%   vx_lsl_subscribe     - Receive a marker stream from another program.
%   vx_lsl_markers       - The markers that arrived, on the host's clock.
%   vx_lsl_unsubscribe   - End the subscription.
%
% Building and the MEX files
%   vx_build             - Build vx_core_mex and vx_sim with the host's mex command.
%   vx_core_mex          - The gateway's commands, payload fields and results.
%   vx_sim               - The simulated headset's control commands.
%
% Start with:  addpath(vx_build()); vx_scan(); vx_connect(); vx_start();
%              b = vx_read(1, 'Duration', 2); vx_stop(); vx_close();
% The guide is docs/toolbox.md in the source tree.
