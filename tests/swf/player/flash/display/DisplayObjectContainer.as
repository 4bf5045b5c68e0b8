package flash.display {
public class DisplayObjectContainer extends InteractiveObject {
}
}
